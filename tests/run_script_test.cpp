// run.sh as a user starts it: without a display, on a terminal of its own,
// ended the ways a user ends it. Whatever the way, the virtual display and
// the program it started must be gone when it has ended.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "sim/turmite.h"
#include "time_scale.h"
#include "xdisplay.h"

namespace {

namespace fs = std::filesystem;

const char kScript[] = QUORVEL3_RUN_SCRIPT;
// The first run builds the program; later ones only configure.
const double kStartSeconds = Scaled(240);
const double kWindowSeconds = Scaled(30);
const double kEndSeconds = Scaled(30);  // the screenshot, then the program and Xvfb ending

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct CProcessInfo {
    pid_t pid;
    std::string name;
};

// From /proc/PID/stat: "PID (NAME) STATE PPID ...".
bool ReadStat(pid_t pid, std::string* name, char* state, pid_t* parent) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    *name = stat.substr(open + 1, close - open - 1);
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", state, &ppid) != 2) return false;
    *parent = pid_t(ppid);
    return true;
}

// The processes named one of `names` whose parent is `parent`: by default
// those run.sh starts without a display.
std::vector<CProcessInfo> StartedBy(pid_t parent,
                                    const std::set<std::string>& names = {"Xvfb", "quorvel3"}) {
    std::vector<CProcessInfo> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string file = entry.path().filename();
        if (file.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = pid_t(std::stol(file));
        std::string name;
        char state = 0;
        pid_t ppid = 0;
        if (ReadStat(pid, &name, &state, &ppid) && ppid == parent && names.count(name) != 0)
            found.push_back({pid, name});
    }
    return found;
}

// Those of `processes` that still run (a zombie has ended).
std::vector<CProcessInfo> StillRunning(const std::vector<CProcessInfo>& processes) {
    std::vector<CProcessInfo> running;
    for (const CProcessInfo& p : processes) {
        std::string name;
        char state = 0;
        pid_t ppid = 0;
        if (ReadStat(p.pid, &name, &state, &ppid) && name == p.name && state != 'Z')
            running.push_back(p);
    }
    return running;
}

// The script on a pseudo-terminal, which is its controlling terminal: it is
// the session leader, as the shell of a terminal window is. Started with
// SIGINT ignored, as a program started in the background of a script is,
// Ctrl-C cannot reach it; `argument`, if given, is its one argument. What it
// hands over as data goes to a file of the run's own (QUORVEL3_RUN_DATA).
class CTerminalRun {
public:
    CTerminalRun(const fs::path& folder, const std::string& path, bool sigint_ignored = false,
                 const char* argument = nullptr) {
        char data_name[] = "/tmp/quorvel3-run-data-XXXXXX";
        const int file = mkstemp(data_name);
        if (file < 0) std::abort();
        close(file);
        data = data_name;
        pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid < 0) std::abort();
        if (pid > 0) {
            fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
            return;
        }
        // Whatever the test runner ignores or blocks, the script starts as
        // from a terminal: default handling of every signal.
        for (int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(s, SIG_DFL);
        if (sigint_ignored) signal(SIGINT, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
        if (!path.empty()) setenv("PATH", path.c_str(), 1);
        setenv("QUORVEL3_RUN_DATA", data.c_str(), 1);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(kScript, kScript, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    // A run the test gave up on is hung up on; if even that does not end
    // it, it is killed, and what it started with it, so that a failed test
    // leaves nothing running.
    ~CTerminalRun() {
        std::error_code ignored;
        fs::remove(data, ignored);
        if (ended) return;
        const std::vector<CProcessInfo> started = StartedBy(pid);
        HangUp();
        if (Wait(kEndSeconds) != kTimedOut) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        for (const CProcessInfo& p : StillRunning(started)) kill(p.pid, SIGKILL);
    }
    CTerminalRun(const CTerminalRun&) = delete;
    CTerminalRun& operator=(const CTerminalRun&) = delete;

    pid_t Pid() const { return pid; }
    const std::string& Output() const { return output; }

    // Reads the terminal until `text` shows in all it has printed.
    bool WaitFor(const std::string& text, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        while (output.find(text) == std::string::npos)
            if (SecondsSince(start) > seconds || !Read()) return false;
        return true;
    }

    // The last value of `key` the script has handed over, or "" while none.
    std::string Data(const std::string& key) const {
        std::ifstream in(data);
        std::string line, value;
        while (std::getline(in, line))
            if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1);
        return value;
    }

    // Reads the terminal until the script has handed over `key`; its value,
    // or "" if it has not within `seconds`, or has ended.
    std::string WaitForData(const std::string& key, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        std::string value;
        while ((value = Data(key)).empty() && SecondsSince(start) <= seconds && Read()) {
        }
        return value;
    }

    // Ctrl-C, as typed: the terminal turns it into SIGINT.
    void TypeInterrupt() {
        const char kCtrlC = 3;
        ASSERT_EQ(write(terminal, &kCtrlC, 1), 1);
    }

    // Closing the terminal window: the script gets SIGHUP.
    void HangUp() {
        if (terminal >= 0) close(terminal);
        terminal = -1;
    }

    static constexpr int kTimedOut = -2;
    // The exit status, 128 + N for signal N, or kTimedOut. Keeps reading the
    // terminal, so that the script never blocks on writing to it.
    int Wait(double seconds) {
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (SecondsSince(start) > seconds) return kTimedOut;
            WaitFor("\x01never printed", 0.05);
        }
        ended = true;
        WaitFor("\x01never printed", 0.05);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // What the terminal has within a tenth of a second, added to `output`;
    // false once the script has gone.
    bool Read() {
        if (terminal < 0) return false;
        pollfd ready = {terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) return true;
        char bytes[4096];
        const ssize_t n = read(terminal, bytes, sizeof bytes);
        if (n > 0) output.append(bytes, std::size_t(n));
        return n > 0 || (n < 0 && errno == EAGAIN);
    }

    pid_t pid = -1;
    int terminal = -1;
    bool ended = false;
    std::string output;
    fs::path data;
};

std::string Describe(const std::vector<CProcessInfo>& processes) {
    if (processes.empty()) return "none";
    std::string text;
    for (const CProcessInfo& p : processes)
        text += (text.empty() ? "" : ", ") + p.name + " " + std::to_string(p.pid);
    return text;
}

// The width and height of a PNG file, from its IHDR chunk; 0 × 0 if it is none.
std::pair<unsigned, unsigned> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!in || !std::equal(kSignature, kSignature + 8, head)) return {0, 0};
    auto word = [&](int at) {
        return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 |
               unsigned(head[at + 2]) << 8 | unsigned(head[at + 3]);
    };
    return {word(16), word(20)};
}

// A PATH with every program of this one but apt's and dpkg's, as links in
// `folder`: a system with all the tools and no Debian package manager.
std::string PathWithoutApt(const fs::path& folder) {
    fs::create_directories(folder);
    const char* inherited = std::getenv("PATH");
    const std::string path = inherited != nullptr ? inherited : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t to = std::min(path.find(':', from), path.size());
        const fs::path dir = path.substr(from, to - from);
        from = to + 1;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename();
            if (name.rfind("apt", 0) == 0 || name.rfind("dpkg", 0) == 0) continue;
            fs::create_symlink(entry.path(), folder / name, error);  // the first in PATH wins
        }
    }
    return folder.string();
}

enum class End { kCtrlC, kKill, kHangUp };

struct RunCase {
    const char* name;
    End end;
    bool without_apt;
    int status;
    bool screenshot;
    bool sigint_ignored;
};

const RunCase kRunCases[] = {
    {"Ctrl-C saves a screenshot, then ends the program and Xvfb", End::kCtrlC, false, 0, true,
     false},
    {"kill (SIGTERM) does the same", End::kKill, false, 0, true, false},
    {"a closed terminal (SIGHUP) ends them, without a screenshot", End::kHangUp, false, 129, false,
     false},
    {"without apt or dpkg, it builds and runs all the same", End::kCtrlC, true, 0, true, false},
    {"started with SIGINT ignored, it says so at once, and kill still saves a screenshot",
     End::kKill, false, 0, true, true},
};

// What run.sh and run.sh --web say at their start where Ctrl-C cannot reach
// them, and only there.
const char kDeafToCtrlC[] = "started with SIGINT ignored";

void Send(CTerminalRun& run, End end) {
    switch (end) {
    case End::kCtrlC: run.TypeInterrupt(); break;
    case End::kKill: kill(run.Pid(), SIGTERM); break;
    case End::kHangUp: run.HangUp(); break;
    }
}

TEST(RunScript, EndsWhatItStartedHoweverItEnds) {
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        char name[] = "/tmp/quorvel3-run-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const fs::path folder = name;
        const fs::path user = folder / "user";  // where the user starts run.sh
        fs::create_directories(user);
        const std::string path = c.without_apt ? PathWithoutApt(folder / "bin") : "";

        std::vector<CProcessInfo> before;
        std::vector<CProcessInfo> after;
        int status = 0;
        std::string output;
        std::string shot;  // the screenshot run.sh names
        {
            CTerminalRun run(user, path, c.sigint_ignored);
            const std::string display = run.WaitForData("display", kStartSeconds);
            ASSERT_NE(display, "") << run.Output();
            EXPECT_EQ(run.Data("title"), kWindowTitle);
            // The person at the terminal is told the display too.
            EXPECT_TRUE(run.WaitFor(display, kWindowSeconds)) << run.Output();
            {
                // Gone before the display is: Xlib ends a process whose server dies.
                CXClient client(display);
                ASSERT_TRUE(client.Connected()) << display;
                // Drawn in, so Ctrl-C finds the window the screenshot is of.
                ASSERT_NE(client.FindDrawnWindow(kWindowTitle, kWindowSeconds), 0u) << run.Output();
            }

            before = StartedBy(run.Pid());
            std::set<std::string> names;
            for (const CProcessInfo& p : before) names.insert(p.name);
            EXPECT_EQ(names, (std::set<std::string>{"Xvfb", "quorvel3"})) << Describe(before);

            Send(run, c.end);
            status = run.Wait(kEndSeconds);
            after = StillRunning(before);
            output = run.Output();
            shot = run.Data("screenshot");
        }
        for (const CProcessInfo& p : after) kill(p.pid, SIGKILL);  // reported below
        std::cout << c.name << ":\n  started by run.sh: " << Describe(before)
                  << "\n  left running after it ended: " << Describe(after) << "\n";

        EXPECT_EQ(status, c.status) << output;
        EXPECT_TRUE(after.empty()) << Describe(after);
        EXPECT_EQ(output.find(kDeafToCtrlC) != std::string::npos, c.sigint_ignored) << output;

        std::vector<fs::path> shots;
        for (const auto& entry : fs::directory_iterator(user)) shots.push_back(entry.path());
        if (c.screenshot) {
            ASSERT_EQ(shots.size(), 1u) << output;
            EXPECT_EQ(shots[0].filename().string().rfind("quorvel3-", 0), 0u);
            EXPECT_EQ(shots[0].extension(), ".png");
            EXPECT_EQ(PngSize(shots[0]),
                      std::make_pair(unsigned(kFieldWidth), unsigned(kFieldHeight)));
            EXPECT_EQ(shot, shots[0].string());
            // And the person is told where it is.
            EXPECT_NE(output.find(shots[0].string()), std::string::npos) << output;
        } else {
            EXPECT_TRUE(shots.empty());
            EXPECT_EQ(shot, "");
        }
        fs::remove_all(folder);
    }
}

// run.sh --web serves the page until it is stopped: Ctrl-C and kill end it
// with 0, as they end run.sh, a closed terminal with 129, and the server
// goes with it each way.
TEST(RunScript, WebEndsTheServerHoweverItEnds) {
    if (std::getenv("QUORVEL3_RUN_WEB") == nullptr)
        GTEST_SKIP() << "run.sh --web builds the page with Emscripten: the web part "
                        "(scripts/test/web.sh) runs this once it has built the page";
    const struct {
        const char* name;
        End end;
        bool sigint_ignored;
        int status;
    } kCases[] = {
        {"Ctrl-C ends it with 0", End::kCtrlC, false, 0},
        {"kill (SIGTERM) ends it with 0", End::kKill, false, 0},
        {"a closed terminal (SIGHUP) ends it with 129", End::kHangUp, false, 129},
        {"started with SIGINT ignored, it says so at once, and kill ends it with 0", End::kKill,
         true, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<CProcessInfo> after;
        int status = 0;
        std::string output;
        {
            CTerminalRun run(fs::temp_directory_path(), "", c.sigint_ignored, "--web");
            ASSERT_TRUE(run.WaitFor("Serving it on http://127.0.0.1:", kStartSeconds))
                << run.Output();
            const std::vector<CProcessInfo> before = StartedBy(run.Pid(), {"python3"});
            EXPECT_EQ(before.size(), 1u) << Describe(before);
            Send(run, c.end);
            status = run.Wait(kEndSeconds);
            after = StillRunning(before);
            output = run.Output();
        }
        for (const CProcessInfo& p : after) kill(p.pid, SIGKILL);  // reported below
        EXPECT_EQ(status, c.status) << output;
        EXPECT_TRUE(after.empty()) << Describe(after);
        EXPECT_EQ(output.find(kDeafToCtrlC) != std::string::npos, c.sigint_ignored) << output;
    }
}

// In a checkout it may not write to, run.sh says so in a line of its own
// before it installs or builds anything, where CMake would stop later with
// "Unable to (re)create the private pkgRedirects directory". The checkout:
// a read-only copy of the scripts, run by nobody where the tests run as
// root, whom no file's mode stops.
TEST(RunScript, SaysSoInAReadOnlyCheckout) {
    char name[] = "/tmp/quorvel3-read-only-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path checkout = name;
    const fs::path source = fs::path(kScript).parent_path();
    fs::copy(source / "run.sh", checkout / "run.sh");
    fs::copy(source / "scripts", checkout / "scripts", fs::copy_options::recursive);
    const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(checkout, read_only);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        passwd entry{};
        passwd* nobody = nullptr;
        char strings[1024];
        if (geteuid() == 0 &&
            (getpwnam_r("nobody", &entry, strings, sizeof strings, &nobody) != 0 ||
             nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
             setuid(nobody->pw_uid) != 0))
            _exit(126);
        if (chdir(checkout.c_str()) != 0) _exit(127);
        execl("./run.sh", "./run.sh", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char bytes[4096];
    for (ssize_t n; (n = read(out[0], bytes, sizeof bytes)) > 0;)
        output.append(bytes, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    fs::permissions(checkout, fs::perms::owner_all);
    fs::remove_all(checkout);

    ASSERT_NE(WEXITSTATUS(status), 126) << "cannot run as nobody";
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("cannot write to " + (checkout / "build").string() + ", where it builds"),
              std::string::npos)
        << output;
}

}  // namespace
