#include "wayland_display.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "field_match.h"
#include "process.h"
#include "time_scale.h"

namespace {

// sway as it comes, but for what a headless run needs: no X server of its
// own (a client that finds none stays on Wayland), and no border or title
// bar around a window's client area. No rule places or sizes a window: a
// window that does not make its fixed size known is tiled to fill the
// output, as a user's would be. Once it listens, sway runs the exec line,
// which hands the test its socket's and its command socket's names on
// descriptor 3.
const char kConfig[] = R"(xwayland disable
default_border none
default_floating_border none
exec printf '%s\n%s\n' "$WAYLAND_DISPLAY" "$SWAYSOCK" >&3
)";

// It listens within a second on a quiet machine.
const double kStartSeconds = 30;
// For swaymsg, jq and grim, which answer at once.
const double kToolSeconds = 10;

// A tool's standard output once it has ended; when it fails, empty, and
// what it said goes on to standard error.
std::string Run(const std::vector<std::string>& command, const std::vector<std::string>& env) {
    CProcess tool(command, env);
    const Exit exit = tool.Wait(Scaled(kToolSeconds));
    if (exit.status == 0) return exit.out;
    std::cerr << command[0] << " failed (status " << exit.status << "): " << exit.err;
    return "";
}

// Reads the lines sway writes on `fd` until it has written `count` of them,
// or ends, or `seconds` pass.
std::vector<std::string> ReadLines(int fd, std::size_t count, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
        if (std::size_t(std::count(text.begin(), text.end(), '\n')) >= count) break;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; lines.size() < count && std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

CWaylandCompositor::CWaylandCompositor() {
    char runtime[] = "/tmp/quorvel3-wayland-XXXXXX";  // made 0700
    if (mkdtemp(runtime) == nullptr) {
        failure = std::string("cannot make a runtime folder: ") + std::strerror(errno);
        return;
    }
    folder = runtime;
    const std::string config = folder + "/config";
    const std::string log = folder + "/sway.log";
    std::ofstream(config) << kConfig;

    // As root, sway runs as nobody, in a folder that is nobody's.
    const bool as_root = geteuid() == 0;
    uid_t uid = 65534;
    gid_t gid = 65534;
    passwd entry = {};
    passwd* nobody = nullptr;
    char strings[1024];
    if (getpwnam_r("nobody", &entry, strings, sizeof strings, &nobody) == 0 && nobody != nullptr) {
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    if (as_root && (chown(folder.c_str(), uid, gid) != 0 || chown(config.c_str(), uid, gid) != 0)) {
        failure = "cannot give the runtime folder to nobody: " + std::string(std::strerror(errno));
        return;
    }

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        failure = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(nothing, STDIN_FILENO);
        // Descriptor 3 open across exec, for the config's exec line.
        if (ready[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(ready[1], 3);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK"})
            unsetenv(variable);
        if (as_root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
            _exit(127);
        }
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // the compositor goes with the tests
        execlp("sway", "sway", "--config", config.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run sway: %s\n", std::strerror(errno));
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        failure = std::string("cannot fork: ") + std::strerror(errno);
        return;
    }
    const std::vector<std::string> lines = ReadLines(ready[0], 2, Scaled(kStartSeconds));
    close(ready[0]);
    if (lines.size() == 2 && !lines[0].empty() && !lines[1].empty()) {
        name = lines[0];
        command_socket = lines[1];
    } else {
        std::ostringstream why;
        why << "sway ended, or did not listen within " << Scaled(kStartSeconds) << " s; its log:\n"
            << ReadFile(log);
        failure = why.str();
    }
}

CWaylandCompositor::~CWaylandCompositor() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::vector<std::string> CWaylandCompositor::ClientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + folder, "WAYLAND_DISPLAY=" + name, "DISPLAY"};
}

std::vector<CWaylandClient::CView> CWaylandClient::Views() {
    // Each view on a line: its id, its client area, its title last (it may
    // hold spaces).
    const char kViews[] = R"jq(.. | objects | select(.type? == "con" or .type? == "floating_con")
        | select(.visible? == true)
        | [.id, .rect.x + .window_rect.x, .rect.y + .window_rect.y,
           .window_rect.width, .window_rect.height, .name]
        | map(tostring) | join(" "))jq";
    const std::string tree = Run({"sh", "-c", "swaymsg -s \"$1\" -r -t get_tree | jq -r \"$2\"",
                                  "sh", compositor.CommandSocket(), kViews},
                                 {});
    std::vector<CView> views;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        CView view;
        if (!(words >> view.id >> view.x >> view.y >> view.width >> view.height)) continue;
        words.get();  // the space before the title
        std::getline(words, view.title);
        views.push_back(view);
    }
    return views;
}

bool CWaylandClient::Find(long window, CView* view) {
    for (const CView& v : Views())
        if (v.id == window) {
            *view = v;
            return true;
        }
    return false;
}

long CWaylandClient::FindWindow(const std::string& title, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        for (const CView& view : Views())
            if (view.title == title) return view.id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

long CWaylandClient::FindDrawnWindow(const std::string& title, double seconds) {
    return ::FindDrawnWindow(*this, title, seconds);
}

void CWaylandClient::Size(long window, int* width, int* height) {
    CView view = {};
    Find(window, &view);
    *width = view.width;
    *height = view.height;
}

CPicture CWaylandClient::Capture(long window) {
    CView view;
    if (!Find(window, &view)) return CPicture();
    const std::string region = std::to_string(view.x) + "," + std::to_string(view.y) + " " +
                               std::to_string(view.width) + "x" + std::to_string(view.height);
    std::istringstream ppm(
        Run({"grim", "-g", region, "-t", "ppm", "-"}, compositor.ClientEnvironment()));
    CPicture picture;
    std::string error;
    if (!ReadPpm(ppm, &picture.width, &picture.height, &picture.pixels, &error)) return CPicture();
    return picture;
}

void CWaylandClient::Close(long window) {
    Run({"swaymsg", "-s", compositor.CommandSocket(),
         "[con_id=" + std::to_string(window) + "] kill"},
        {});
}
