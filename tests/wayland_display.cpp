#include "wayland_display.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef QUORVEL3_WITH_DBUS
#include <dbus/dbus.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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
const char kSwayConfig[] = R"(xwayland disable
default_border none
default_floating_border none
exec printf '%s\n%s\n' "$WAYLAND_DISPLAY" "$SWAYSOCK" >&3
)";

// mutter's one virtual monitor: a laptop's, room for the window and more.
const char kMutterMonitor[] = "1280x800";

// Each listens within a second on a quiet machine.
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

// The user and group nobody, where the system names them.
void Nobody(uid_t* uid, gid_t* gid) {
    *uid = 65534;
    *gid = 65534;
    passwd entry = {};
    passwd* nobody = nullptr;
    char strings[1024];
    if (getpwnam_r("nobody", &entry, strings, sizeof strings, &nobody) == 0 && nobody != nullptr) {
        *uid = nobody->pw_uid;
        *gid = nobody->pw_gid;
    }
}

}  // namespace

CWaylandCompositor::CWaylandCompositor(CCompositorKind which) : kind(which) {
    char runtime[] = "/tmp/quorvel3-wayland-XXXXXX";  // made 0700
    if (mkdtemp(runtime) == nullptr) {
        failure = std::string("cannot make a runtime folder: ") + std::strerror(errno);
        return;
    }
    folder = runtime;
    if (kind == CCompositorKind::kSway)
        StartSway();
    else
        StartMutter();
}

pid_t CWaylandCompositor::Spawn(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env, const std::string& log,
                                int ready, bool as_nobody) {
    uid_t uid;
    gid_t gid;
    Nobody(&uid, &gid);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) {
        if (child < 0) failure = std::string("cannot fork: ") + std::strerror(errno);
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
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    for (const char* variable :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"})
        unsetenv(variable);
    for (const std::string& variable : env) {
        const std::size_t equals = variable.find('=');
        setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
        std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
        _exit(127);
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the compositor goes with the tests
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

void CWaylandCompositor::StartSway() {
    const std::string config = folder + "/config";
    const std::string log = folder + "/sway.log";
    std::ofstream(config) << kSwayConfig;

    // As root, sway runs as nobody, in a folder that is nobody's.
    const bool as_root = geteuid() == 0;
    uid_t uid;
    gid_t gid;
    Nobody(&uid, &gid);
    if (as_root && (chown(folder.c_str(), uid, gid) != 0 || chown(config.c_str(), uid, gid) != 0)) {
        failure = "cannot give the runtime folder to nobody: " + std::string(std::strerror(errno));
        return;
    }

    const std::vector<std::string> lines =
        SpawnAndRead({"sway", "--config", config},
                     {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                     log, 2, as_root);
    if (!failure.empty()) return;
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

std::vector<std::string> CWaylandCompositor::SpawnAndRead(const std::vector<std::string>& argv,
                                                          const std::vector<std::string>& env,
                                                          const std::string& log, std::size_t count,
                                                          bool as_nobody) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        failure = std::string("no pipe: ") + std::strerror(errno);
        return {};
    }
    const pid_t child = Spawn(argv, env, log, ready[1], as_nobody);
    close(ready[1]);
    if (child < 0) {
        close(ready[0]);
        return {};
    }
    pids.push_back(child);
    std::vector<std::string> lines = ReadLines(ready[0], count, Scaled(kStartSeconds));
    close(ready[0]);
    return lines;
}

// As dbus-run-session starts it, but with both processes ours, to end:
// a session bus of its own, then mutter on it.
void CWaylandCompositor::StartMutter() {
    const std::string bus_log = folder + "/dbus.log";
    const std::string log = folder + "/mutter.log";
    const std::vector<std::string> lines =
        SpawnAndRead({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                      "--address=unix:path=" + folder + "/bus"},
                     {}, bus_log, 1, false);
    if (!failure.empty()) return;
    if (lines.empty() || lines[0].empty()) {
        failure = "the session bus did not start; its log:\n" + ReadFile(bus_log);
        return;
    }
    bus_address = lines[0];

    const std::string socket = "wayland-1";
    const pid_t mutter = Spawn({"mutter", "--headless", "--wayland", "--no-x11",
                                "--virtual-monitor", kMutterMonitor, "--wayland-display=" + socket},
                               {"DBUS_SESSION_BUS_ADDRESS=" + bus_address}, log, -1, false);
    if (mutter < 0) return;
    pids.push_back(mutter);
    // It says nothing when it is ready; its socket is there once it listens.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(Scaled(kStartSeconds));
    while (access((folder + "/" + socket).c_str(), F_OK) != 0) {
        if (waitpid(mutter, nullptr, WNOHANG) == mutter) {
            pids.pop_back();
            failure = "mutter ended; its log:\n" + ReadFile(log);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::ostringstream why;
            why << "mutter did not listen within " << Scaled(kStartSeconds) << " s; its log:\n"
                << ReadFile(log);
            failure = why.str();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    name = socket;
}

CWaylandCompositor::~CWaylandCompositor() {
    for (auto pid = pids.rbegin(); pid != pids.rend(); ++pid) {
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::vector<std::string> CWaylandCompositor::ClientEnvironment() const {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder, "WAYLAND_DISPLAY=" + name,
                                    "DISPLAY"};
    if (kind == CCompositorKind::kMutter) {
        env.push_back("WAYLAND_DEBUG=client");
        env.push_back("QUORVEL3_PICTURE_TO=" + PicturePath());
    }
    return env;
}

namespace {

// The program's toplevel windows as its trace of Wayland messages
// (WAYLAND_DEBUG) shows them: each with the title it set and its size as the
// compositor has it, once it has one; none once destroyed. That size is the
// one the compositor last configured the window with, or, where that was
// 0 × 0 ("as the window likes"), the window geometry the program set. A line
// is "[time] OBJECT@ID.MESSAGE(ARGS)", the requests with " -> " before the
// object (libwayland writes "#" for "@" from 1.23).
// In a trace line, the message sent to or from an object of `interface`:
// its id, name and arguments. False when the line has none.
bool TracedMessage(const std::string& line, const std::string& interface, long* id,
                   std::string* message, std::string* args) {
    for (std::size_t at = line.find(interface); at != std::string::npos;
         at = line.find(interface, at + 1)) {
        std::size_t i = at + interface.size();
        if (i >= line.size() || (line[i] != '@' && line[i] != '#')) continue;
        const std::size_t digits = ++i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0) ++i;
        if (i == digits || i >= line.size() || line[i] != '.') continue;
        const std::size_t open = line.find('(', i), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) return false;
        *id = std::stol(line.substr(digits, i - digits));
        *message = line.substr(i + 1, open - i - 1);
        *args = line.substr(open + 1, close - open - 1);
        return true;
    }
    return false;
}

std::vector<CWaylandClient::CView> TracedViews(const std::string& trace) {
    struct CTraced {
        CWaylandClient::CView view;
        int configured_width, configured_height;
        int geometry_width, geometry_height;
        bool configured;
    };
    std::map<long, CTraced> traced;
    std::map<long, long> toplevel_of;  // by xdg_surface
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("xdg_") == std::string::npos) continue;
        long id = 0;
        std::string message, args;
        int x = 0, y = 0, width = 0, height = 0;
        if (TracedMessage(line, "xdg_surface", &id, &message, &args)) {
            const std::size_t made = args.find("xdg_toplevel");
            if (message == "get_toplevel" && made != std::string::npos)
                toplevel_of[id] =
                    std::strtol(args.c_str() + made + std::strlen("xdg_toplevel@"), nullptr, 10);
            else if (message == "set_window_geometry" && toplevel_of.count(id) != 0 &&
                     traced.count(toplevel_of[id]) != 0 &&
                     std::sscanf(args.c_str(), "%d, %d, %d, %d", &x, &y, &width, &height) == 4) {
                traced[toplevel_of[id]].geometry_width = width;
                traced[toplevel_of[id]].geometry_height = height;
            }
            continue;
        }
        if (!TracedMessage(line, "xdg_toplevel", &id, &message, &args)) continue;
        CTraced& t =
            traced.try_emplace(id, CTraced{{id, 0, 0, 0, 0, ""}, 0, 0, 0, 0, false}).first->second;
        if (message == "destroy") {
            traced.erase(id);
        } else if (message == "set_title") {
            t.view.title = args.size() >= 2 ? args.substr(1, args.size() - 2) : "";
        } else if (message == "configure" &&
                   std::sscanf(args.c_str(), "%d, %d", &width, &height) == 2) {
            t.configured_width = width;
            t.configured_height = height;
            t.configured = true;
        }
    }
    std::vector<CWaylandClient::CView> views;
    for (auto& entry : traced) {
        CTraced& t = entry.second;
        const bool chosen = t.configured_width > 0 && t.configured_height > 0;
        t.view.width = chosen ? t.configured_width : t.geometry_width;
        t.view.height = chosen ? t.configured_height : t.geometry_height;
        if (t.configured && t.view.width > 0 && t.view.height > 0) views.push_back(t.view);
    }
    return views;
}

#ifdef QUORVEL3_WITH_DBUS
const char kRemoteDesktop[] = "org.gnome.Mutter.RemoteDesktop";
const char kRemoteDesktopSession[] = "org.gnome.Mutter.RemoteDesktop.Session";

// A call to mutter's remote desktop, its arguments still to add.
DBusMessage* RemoteDesktopCall(const std::string& path, const char* interface, const char* method) {
    return dbus_message_new_method_call(kRemoteDesktop, path.c_str(), interface, method);
}

// Sends the call and waits for its answer; false, with `why` said, when it
// failed. Takes the message.
bool Send(DBusConnection* bus, DBusMessage* message, std::string* why,
          std::string* path = nullptr) {
    DBusError error;
    dbus_error_init(&error);
    const std::string method = dbus_message_get_member(message);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(
        bus, message, int(Scaled(kToolSeconds) * 1000), &error);
    dbus_message_unref(message);
    const char* returned = nullptr;
    if (reply != nullptr && path != nullptr &&
        dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &returned, DBUS_TYPE_INVALID))
        *path = returned;
    if (reply != nullptr) dbus_message_unref(reply);
    if (dbus_error_is_set(&error)) {
        *why = method + ": " + error.message;
        dbus_error_free(&error);
        return false;
    }
    return true;
}

// The keys a user closes a window with on GNOME, Alt+F4, pressed and let go
// on mutter's keyboard through its remote-desktop interface, in a session
// of this connection's: mutter ends such a session once its caller has gone,
// so its tool (gdbus) cannot hold one across calls. Empty when mutter took
// them; otherwise what failed.
std::string PressAltF4(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus != nullptr && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }
    if (bus == nullptr) {
        std::string why = std::string("the session bus: ") + error.message;
        dbus_error_free(&error);
        return why;
    }
    std::string why, session;
    const dbus_uint32_t kAlt = 0xffe9, kF4 = 0xffc1;  // X's keysyms Alt_L and F4
    const struct {
        dbus_uint32_t key;
        dbus_bool_t down;
    } kPresses[] = {{kAlt, TRUE}, {kF4, TRUE}, {kF4, FALSE}, {kAlt, FALSE}};
    if (Send(bus,
             RemoteDesktopCall("/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession"),
             &why, &session) &&
        Send(bus, RemoteDesktopCall(session, kRemoteDesktopSession, "Start"), &why)) {
        for (const auto& press : kPresses) {
            DBusMessage* call =
                RemoteDesktopCall(session, kRemoteDesktopSession, "NotifyKeyboardKeysym");
            dbus_message_append_args(call, DBUS_TYPE_UINT32, &press.key, DBUS_TYPE_BOOLEAN,
                                     &press.down, DBUS_TYPE_INVALID);
            if (!Send(bus, call, &why)) break;
        }
        std::string ignored;
        Send(bus, RemoteDesktopCall(session, kRemoteDesktopSession, "Stop"), &ignored);
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return why;
}
#else
std::string PressAltF4(const std::string&) { return "the tests were built without libdbus"; }
#endif

}  // namespace

CWaylandClient::CWaylandClient(const CWaylandCompositor& of,
                               std::function<std::string()> program_trace)
    : compositor(of), trace(std::move(program_trace)) {
    if (compositor.Kind() == CCompositorKind::kMutter)
        std::remove(compositor.PicturePath().c_str());
}

std::vector<CWaylandClient::CView> CWaylandClient::Views() {
    if (compositor.Kind() == CCompositorKind::kMutter)
        return trace ? TracedViews(trace()) : std::vector<CView>();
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
    if (compositor.Kind() == CCompositorKind::kMutter) {
        std::ifstream ppm(compositor.PicturePath(), std::ios::binary);
        CPicture picture;
        std::string error;
        if (!ppm || !ReadPpm(ppm, &picture.width, &picture.height, &picture.pixels, &error))
            return CPicture();
        return picture;
    }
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
    if (compositor.Kind() == CCompositorKind::kMutter) {
        const std::string why = PressAltF4(compositor.BusAddress());
        if (!why.empty()) std::cerr << "cannot press Alt+F4 on mutter: " << why << "\n";
        return;
    }
    Run({"swaymsg", "-s", compositor.CommandSocket(),
         "[con_id=" + std::to_string(window) + "] kill"},
        {});
}
