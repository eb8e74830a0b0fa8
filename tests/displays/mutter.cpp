// GNOME's mutter, headless with a virtual monitor, on a session bus of its
// own, as it comes. It offers no picture of its windows and no list of them
// (those are GNOME Shell's), so the tests read what it told the program and
// what the program handed it, and close the window with the keys a user
// presses, Alt+F4, through its remote-desktop interface.
//
// What is read is the program's side of its talk with mutter, which shows
// the same as mutter's own picture would: the size is the last one mutter
// configured the window's xdg_toplevel with (its say on the window's size;
// the program draws at that size, and stretches the field over any other);
// the picture is the buffer the program hands mutter for the frozen frame,
// read back just before its present, at the size it draws at. SDL sets no
// buffer scale, and a viewport (SDL 2.32 and 3) only of the window's own
// size, so with both 640 × 480 each pixel of the buffer is one of the
// output's.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "display.h"
#include "session_bus.h"

namespace {

// mutter's one virtual monitor: a laptop's, room for the window and more.
const char kMutterMonitor[] = "1280x800";

struct CView {
    long id;
    int width, height;
    std::string title;
};

// In a trace line, the message sent to or from an object of `interface`:
// its id, name and arguments. False when the line has none. A line is
// "[time] OBJECT@ID.MESSAGE(ARGS)", the requests with " -> " before the
// object (libwayland writes "#" for "@" from 1.23).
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

// The program's toplevel windows as its trace of Wayland messages
// (WAYLAND_DEBUG) shows them: each with the title it set and its size as the
// compositor has it, once it has one; none once destroyed. That size is the
// one the compositor last configured the window with, or, where that was
// 0 × 0 ("as the window likes"), the window geometry the program set; less
// the title bar and borders libdecor draws above and left of the program's
// own surface, which the window geometry takes in where it starts above or
// left of that surface's corner: the client area alone.
std::vector<CView> TracedViews(const std::string& trace) {
    struct CTraced {
        CView view;
        int configured_width, configured_height;
        int geometry_x, geometry_y, geometry_width, geometry_height;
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
                traced[toplevel_of[id]].geometry_x = x;
                traced[toplevel_of[id]].geometry_y = y;
                traced[toplevel_of[id]].geometry_width = width;
                traced[toplevel_of[id]].geometry_height = height;
            }
            continue;
        }
        if (!TracedMessage(line, "xdg_toplevel", &id, &message, &args)) continue;
        CTraced& t =
            traced.try_emplace(id, CTraced{{id, 0, 0, ""}, 0, 0, 0, 0, 0, 0, false}).first->second;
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
    std::vector<CView> views;
    for (auto& entry : traced) {
        CTraced& t = entry.second;
        const bool chosen = t.configured_width > 0 && t.configured_height > 0;
        t.view.width =
            (chosen ? t.configured_width : t.geometry_width) - std::max(0, -t.geometry_x);
        t.view.height =
            (chosen ? t.configured_height : t.geometry_height) - std::max(0, -t.geometry_y);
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

// The keys a user closes a window with on GNOME, Alt+F4, pressed and let go
// on mutter's keyboard through its remote-desktop interface, in a session
// of this connection's: mutter ends such a session once its caller has gone,
// so its tool (gdbus) cannot hold one across calls. Empty when mutter took
// them; otherwise what failed.
std::string PressAltF4(const std::string& address) {
    CSessionBus bus(address);
    if (!bus.Connected()) return bus.Why();
    const dbus_uint32_t kAlt = 0xffe9, kF4 = 0xffc1;  // X's keysyms Alt_L and F4
    const struct {
        dbus_uint32_t key;
        dbus_bool_t down;
    } kPresses[] = {{kAlt, TRUE}, {kF4, TRUE}, {kF4, FALSE}, {kAlt, FALSE}};
    DBusMessage* created = bus.Call(
        RemoteDesktopCall("/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession"));
    if (created == nullptr) return bus.Why();
    const char* path = nullptr;
    std::string session;
    if (dbus_message_get_args(created, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
        session = path;
    dbus_message_unref(created);
    if (session.empty()) return "CreateSession: no session in its answer";
    std::string why;
    if (bus.Send(RemoteDesktopCall(session, kRemoteDesktopSession, "Start"))) {
        for (const auto& press : kPresses) {
            DBusMessage* call =
                RemoteDesktopCall(session, kRemoteDesktopSession, "NotifyKeyboardKeysym");
            dbus_message_append_args(call, DBUS_TYPE_UINT32, &press.key, DBUS_TYPE_BOOLEAN,
                                     &press.down, DBUS_TYPE_INVALID);
            if (!bus.Send(call)) {
                why = bus.Why();
                break;
            }
        }
        bus.Send(RemoteDesktopCall(session, kRemoteDesktopSession, "Stop"));
    } else {
        why = bus.Why();
    }
    return why;
}
#else
std::string PressAltF4(const std::string&) { return "the tests were built without libdbus"; }
#endif

class CMutterWindows : public CWindows {
public:
    CMutterWindows(std::string bus, std::string frame, std::function<std::string()> program_trace)
        : bus_address(std::move(bus)),
          frame_path(std::move(frame)),
          trace(std::move(program_trace)) {
        std::remove(frame_path.c_str());  // the test before's
    }
    long FindWindow(const std::string& title, double seconds) override {
        return PollFor(seconds, [&]() -> long {
            for (const CView& view : Views())
                if (view.title == title) return view.id;
            return 0;
        });
    }
    void Size(long window, int* width, int* height) override {
        *width = *height = 0;
        for (const CView& view : Views())
            if (view.id == window) {
                *width = view.width;
                *height = view.height;
            }
    }
    CPicture Capture(long window) override {
        for (const CView& view : Views())
            if (view.id == window) return ReadFrame(frame_path);
        return CPicture();
    }
    void Close(long) override {
        const std::string why = PressAltF4(bus_address);
        if (!why.empty()) std::cerr << "cannot press Alt+F4 on mutter: " << why << "\n";
    }

private:
    std::vector<CView> Views() { return trace ? TracedViews(trace()) : std::vector<CView>(); }

    std::string bus_address;
    std::string frame_path;
    std::function<std::string()> trace;
};

class CMutter : public CDisplay {
public:
    CMutter() : CDisplay("mutter") {}
    CProtocol Protocol() const override { return CProtocol::kWayland; }
    CPictureFrom PictureFrom() const override { return CPictureFrom::kProgramsFrame; }
    std::string CloseAction() const override { return "Alt+F4"; }
#ifndef QUORVEL3_WITH_DBUS
    std::string Unbuilt() const override {
        return "the tests were built without libdbus, which presses the keys that close a "
               "window on mutter";
    }
#endif
    // The program also traces its Wayland messages on standard error
    // (WAYLAND_DEBUG), and the frame counter writes its frozen frame.
    std::vector<std::string> ClientEnvironment() const override {
        return {"XDG_RUNTIME_DIR=" + Runtime(), "WAYLAND_DISPLAY=" + kSocket, "DISPLAY",
                "WAYLAND_DEBUG=client", "QUORVEL3_PICTURE_TO=" + FramePath()};
    }
    std::unique_ptr<CWindows> Windows(std::function<std::string()> program_trace) override {
        return std::make_unique<CMutterWindows>(bus_address, FramePath(), std::move(program_trace));
    }

private:
    void Launch() override {
        bus_address = StartSessionBus();
        if (bus_address.empty()) return;
        const std::string log = Folder() + "/mutter.log";
        const pid_t mutter =
            Spawn({"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                   kMutterMonitor, "--wayland-display=" + kSocket},
                  {"DBUS_SESSION_BUS_ADDRESS=" + bus_address}, log);
        // It says nothing when it is ready; its socket is there once it
        // listens.
        if (mutter > 0) WaitForSocket(mutter, "mutter", kSocket, log);
    }

    const std::string kSocket = "wayland-1";
    std::string bus_address;
};

}  // namespace

std::unique_ptr<CDisplay> NewMutter() { return std::make_unique<CMutter>(); }
