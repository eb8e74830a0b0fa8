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
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display.h"
#include "session_bus.h"
#include "wayland_trace.h"

namespace {

// mutter's one virtual monitor: a laptop's, room for the window and more.
const char kMutterMonitor[] = "1280x800";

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
            for (const CTracedWindow& window : Windows())
                if (window.title == title && window.width > 0) return window.toplevel;
            return 0;
        });
    }
    void Size(long window, int* width, int* height) override {
        *width = *height = 0;
        for (const CTracedWindow& traced : Windows())
            if (traced.toplevel == window) {
                *width = traced.width;
                *height = traced.height;
            }
    }
    CPicture Capture(long window) override {
        for (const CTracedWindow& traced : Windows())
            if (traced.toplevel == window) return ReadFrame(frame_path);
        return CPicture();
    }
    void Close(long) override {
        const std::string why = PressAltF4(bus_address);
        if (!why.empty()) std::cerr << "cannot press Alt+F4 on mutter: " << why << "\n";
    }

private:
    // Its toplevels as the program's trace shows them, each with the size
    // mutter configured it with, or the one the program chose where mutter
    // left it to the program.
    std::vector<CTracedWindow> Windows() {
        return trace ? TracedWindows(trace()) : std::vector<CTracedWindow>();
    }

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
