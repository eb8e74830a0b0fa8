/*
 * Runs programs as child processes for a display, in a folder of its own, and reads back what they
 * print or picture. CDisplay::Start makes the folder tree and then calls Launch; Spawn is the one
 * place that forks, and SpawnAndRead, StartSessionBus and WaitForSocket build on it or on the pid
 * it returns. Problems are not thrown but left as text in `failure`, which callers test after each
 * stage. Children started are kept in `pids` until they are reaped, and the destructor ends those
 * that remain before it removes the folder.
 */
#include "display.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include "field_match.h"
#include "process.h"
#include "time_scale.h"

// Upper limits, not delays: a wait ends as soon as its answer comes. Both go through Scaled where
// they are used.
const double kDisplayStartSeconds = 30;
const double kToolSeconds = 10;

namespace {

// Reads the lines written on `fd` until `count` of them have come, or the
// writer ends, or `seconds` pass.
std::vector<std::string> ReadLines(int fd, std::size_t count, double seconds) {
    // Fixed once, so that interrupted polls and lines that come in pieces do not lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left is cut to 0 and ends the wait here, so poll gets no
        // negative timeout, which would mean waiting without limit.
        if (left.count() <= 0) break;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the pipe, which comes only when every copy of its write end is closed.
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
        if (std::size_t(std::count(text.begin(), text.end(), '\n')) >= count) break;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    // With a count of 1, "a\nb" gives just "a". A last line without its newline counts too, so
    // text cut off by the deadline can come back as a line.
    for (std::string line; lines.size() < count && std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The user and group nobody, where the system names them.
void Nobody(uid_t* uid, gid_t* gid) {
    *uid = 65534;
    *gid = 65534;
    passwd entry = {};
    passwd* nobody = nullptr;
    char strings[1024];
    // A name that is not found also returns 0, with a null result, so both are tested; otherwise
    // the 65534 set above stays.
    if (getpwnam_r("nobody", &entry, strings, sizeof strings, &nobody) == 0 && nobody != nullptr) {
        *uid = nobody->pw_uid;
        *gid = nobody->pw_gid;
    }
}

// Whether every folder from the root down to `path`'s nearest existing one
// lets others through.
bool OpenToOthers(const std::string& path) {
    std::filesystem::path at = std::filesystem::absolute(path);
    std::error_code error;
    // The folder asked about may not be made yet. The root is its own parent, which ends both
    // loops.
    while (!std::filesystem::exists(at, error) && at.has_parent_path() && at != at.parent_path())
        at = at.parent_path();
    for (;;) {
        struct stat folder = {};
        // Passing through a folder takes only its search bit, not its read bit: a parent of mode
        // 0700 gives false, one of 0711 does not. A folder that cannot be examined counts as
        // closed.
        if (stat(at.c_str(), &folder) != 0 || (folder.st_mode & S_IXOTH) == 0) return false;
        if (!at.has_parent_path() || at == at.parent_path()) return true;
        at = at.parent_path();
    }
}

}  // namespace

CDisplay::CDisplay(std::string display_name) : name(std::move(display_name)) {}

void CDisplay::Start() {
    if (started) return;
    // Set before the work, so a start that failed is not tried again and its `failure` stands.
    started = true;
    // Under the build folder, a folder a display: its home, made afresh, and
    // its runtime folder, which must be the user's alone (0700).
    std::string homes = QUORVEL3_DISPLAYS_DIR;
    std::string prefix;
    // A display that runs as nobody must reach its folder: where a folder
    // above the build folder is closed to others (a checkout in root's
    // home), its folder is in the system's temporary folder instead, there
    // itself and not in a folder the displays share, so that what a run
    // leaves there ends with each display.
    if (ForNobody() && !OpenToOthers(homes)) {
        std::error_code ignored;
        const std::string closed = homes;
        homes = std::filesystem::temp_directory_path(ignored).string();
        prefix = "quorvel3-";
        note = "nobody cannot reach " + closed + ": " + name + "'s folder is in " + homes;
    }
    std::error_code error;
    std::filesystem::create_directories(homes, error);
    std::string pattern = homes + "/" + prefix + name + "-XXXXXX";
    // mkdtemp puts the unique name into `pattern` itself, so displays of the same name get
    // separate folders. It is not reached when `error` is set, so errno is read only for its own
    // failure.
    if (error || mkdtemp(&pattern[0]) == nullptr) {
        failure = "cannot make a folder in " + homes + ": " +
                  (error ? error.message() : std::string(std::strerror(errno)));
        return;
    }
    // Set only once the folder exists: the destructor takes an empty name to mean there is nothing
    // to remove.
    folder = pattern;
    // A socket's path has room for 107 bytes: the compositors' in the
    // runtime folder, and a session bus's.
    const std::size_t kSocketRoom = sizeof(sockaddr_un::sun_path) - 1;
    // "/wayland-1" is 10 bytes, so with room for 107 the runtime folder's path may have 97.
    if (Runtime().size() + std::strlen("/wayland-1") > kSocketRoom) {
        failure = "the runtime folder " + Runtime() + " is too long a path for a socket in it (" +
                  std::to_string(kSocketRoom) + " bytes): a build folder of a shorter path will do";
        return;
    }
    // Parents come before what is in them, as mkdir makes one level at a time.
    for (const std::string& made :
         {Home(), Home() + "/.config", Home() + "/.local", Home() + "/.local/share",
          Home() + "/.local/state", Home() + "/.cache", Runtime()})
        if (mkdir(made.c_str(), 0700) != 0) {
            failure = "cannot make " + made + ": " + std::strerror(errno);
            return;
        }
    Launch();
}

CDisplay::~CDisplay() {
    // Last started, first ended, so a program goes before the ones it was started after. Each is
    // waited for, so that it no longer writes in the folder when that is removed.
    for (auto pid = pids.rbegin(); pid != pids.rend(); ++pid) {
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::vector<std::string> CDisplay::SessionEnvironment() const {
    return {"HOME=" + Home(),
            "XDG_CONFIG_HOME=" + Home() + "/.config",
            "XDG_DATA_HOME=" + Home() + "/.local/share",
            "XDG_STATE_HOME=" + Home() + "/.local/state",
            "XDG_CACHE_HOME=" + Home() + "/.cache",
            "XDG_RUNTIME_DIR=" + Runtime()};
}

bool CDisplay::GiveToNobody() {
    uid_t uid;
    gid_t gid;
    Nobody(&uid, &gid);
    std::error_code error;
    bool given = chown(folder.c_str(), uid, gid) == 0;
    // Covers only what exists at the time of the call, so the folders must be made first. lchown
    // changes a symbolic link itself, not what it points to.
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         given && !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error))
        given = lchown(entry->path().c_str(), uid, gid) == 0;
    if (given && !error) return true;
    failure = "cannot give " + folder +
              " to nobody: " + (error ? error.message() : std::string(std::strerror(errno)));
    return false;
}

// Returns the child's pid, or -1 with `failure` set. A program that cannot be run still gives a
// pid: the child then ends with 127 and its log says why. A `ready` of 0 or more becomes the
// child's descriptor 3; if it is 3 already, only its close-on-exec flag is cleared, since dup2
// onto itself would leave that set.
pid_t CDisplay::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& log, int ready, bool as_nobody) {
    uid_t uid;
    gid_t gid;
    Nobody(&uid, &gid);
    std::vector<std::string> session = SessionEnvironment();
    // The caller's variables come last, so they win over the session's.
    session.insert(session.end(), env.begin(), env.end());
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) {
        if (child < 0)
            failure = std::string("cannot fork: ") + std::strerror(errno);
        else
            pids.push_back(child);
        return child;
    }
    // Without its log or its empty input the child cannot say why it ends:
    // 127, as for a program that cannot start.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || nothing < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    dup2(nothing, STDIN_FILENO);
    // Descriptor 3 open across exec, for the line that says it is ready.
    if (ready == 3)
        fcntl(3, F_SETFD, 0);
    else if (ready >= 0)
        dup2(ready, 3);
    // Keeps the child off the display and bus of whoever runs the tests. It must come before the
    // loop below, which may set these again.
    for (const char* variable :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"})
        unsetenv(variable);
    for (const std::string& variable : session) {
        // Only the first equals sign splits: "A=b=c" sets A to "b=c", while a bare "A" removes it.
        const std::size_t equals = variable.find('=');
        if (equals == std::string::npos)
            unsetenv(variable.c_str());
        else
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    // The user changes last, since without root's rights the groups could no longer be changed.
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
        std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
        _exit(127);
    }
    // After the change of user, because Linux clears this setting when the effective user changes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the display goes with the tests
    // Returns only on failure. _exit then skips the exit handlers and buffered output copied from
    // the parent.
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

std::vector<std::string> CDisplay::SpawnAndRead(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& env,
                                                const std::string& log, std::size_t count,
                                                bool as_nobody) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        failure = std::string("no pipe: ") + std::strerror(errno);
        return {};
    }
    const pid_t child = Spawn(argv, env, log, ready[1], as_nobody);
    // Without this the parent's own write end would keep the pipe open, and a child that died
    // early would cost the whole time limit.
    close(ready[1]);
    std::vector<std::string> lines;
    if (child > 0) lines = ReadLines(ready[0], count, Scaled(kDisplayStartSeconds));
    close(ready[0]);
    return lines;
}

// Returns the address the bus prints on descriptor 3, or an empty string with `failure` set.
// --nofork keeps the bus under the pid that the destructor will end.
std::string CDisplay::StartSessionBus() {
    const std::string log = folder + "/dbus.log";
    const std::vector<std::string> lines =
        SpawnAndRead({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                      "--address=unix:path=" + Runtime() + "/bus"},
                     {}, log, 1);
    // Keeps the more exact reason when the pipe or the fork failed.
    if (!failure.empty()) return "";
    if (lines.empty() || lines[0].empty()) {
        failure = "the session bus did not start; its log:\n" + ReadFile(log);
        return "";
    }
    return lines[0];
}

bool CDisplay::WaitForSocket(pid_t pid, const std::string& what, const std::string& socket,
                             const std::string& log) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(Scaled(kDisplayStartSeconds));
    while (access((Runtime() + "/" + socket).c_str(), F_OK) != 0) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            // The pid is reaped and may be given to another process, so the destructor must not
            // signal it.
            pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
            failure = what + " ended; its log:\n" + ReadFile(log);
            return false;
        }
        // A child that is merely late stays in `pids`, for the destructor to end.
        if (std::chrono::steady_clock::now() > deadline) {
            std::ostringstream why;
            why << what << " did not listen within " << Scaled(kDisplayStartSeconds)
                << " s; its log:\n"
                << ReadFile(log);
            failure = why.str();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string RunTool(const std::vector<std::string>& command, const std::vector<std::string>& env) {
    CProcess tool(command, env);
    const Exit exit = tool.Wait(Scaled(kToolSeconds));
    // A failure gives an empty string, as does a tool that succeeds and prints nothing; only the
    // message on standard error tells them apart.
    if (exit.status == 0) return exit.out;
    std::cerr << command[0] << " failed (status " << exit.status << "): " << exit.err;
    return "";
}

CPicture ReadFrame(const std::string& path) {
    std::ifstream ppm(path, std::ios::binary);
    CPicture picture;
    std::string error;
    // A file that is absent, cut short or not a PPM gives a fresh CPicture, and the reason is
    // dropped.
    if (!ppm || !ReadPpm(ppm, &picture.width, &picture.height, &picture.pixels, &error))
        return CPicture();
    return picture;
}
