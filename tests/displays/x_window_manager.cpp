// An X desktop's window manager at its defaults, on Xvfb: the windows it
// manages are those of its client list (_NET_CLIENT_LIST, as `wmctrl -l`
// reads it), their picture the screen's, and the close the window
// manager's own (`wmctrl -c`, _NET_CLOSE_WINDOW: it closes the window as its
// title bar's button does). Each window manager is its command line, at the
// end, as its desktop's session starts it.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display.h"
#include "process.h"
#include "time_scale.h"
#include "xdisplay.h"

namespace {

// The windows the window manager manages, found by their title in its
// client list and measured as any X window, the client's own; their picture
// is the screen's where the client area is, what a compositing window
// manager made of the window.
class CManagedWindows : public CXWindows {
public:
    explicit CManagedWindows(const std::string& display) : CXWindows(display), name(display) {}

    // The newest of those with the title: the client list is in the order
    // the windows were mapped, and an older one may be SDL's first window,
    // which it replaces once its renderer is up, or the last run's, on its
    // way out.
    long FindWindow(const std::string& title, double seconds) override {
        return PollFor(seconds, [&]() -> long {
            long newest = 0;
            for (const auto& listed : Listed())
                if (listed.second == title) newest = listed.first;
            return newest;
        });
    }
    void Size(long window, int* width, int* height) override {
        client.Size(Window(window), width, height);
        int x = 0, y = 0;
        if (client.Place(Window(window), &x, &y))
            std::cout << "[          ] the window's content: " << *width << " × " << *height
                      << " at " << x << "," << y << " on the screen\n";
    }
    // Until the program has drawn in the window, the window's own picture,
    // black: the screen there may show the window manager's background
    // (muffin's is white), which the search for a drawn window would take
    // for the program's drawing, and close the window before the program
    // is ready for it.
    CPicture Capture(long window) override {
        CPicture own = client.Capture(Window(window));
        if (std::none_of(own.pixels.begin(), own.pixels.end(),
                         [](std::uint32_t p) { return p != 0; }))
            return own;
        return client.CaptureScreen(Window(window));
    }
    void Close(long window) override {
        std::ostringstream id;
        id << "0x" << std::hex << window;
        RunTool({"wmctrl", "-i", "-c", id.str()}, {"DISPLAY=" + name});
        // Closed once it has left the client list, the program's end seen
        // by the window manager: until then a compositing manager may still
        // show it, and the next run's first window, which SDL replaces
        // when its renderer is up, takes what the screen shows there, a
        // picture the search for a drawn window would take for its own.
        PollFor(Scaled(kToolSeconds), [&] {
            for (const auto& listed : Listed())
                if (listed.first == window) return false;
            return true;
        });
    }

private:
    // The client list: each window's id and title. A window manager may set
    // none before it has a client (xfwm4), and wmctrl then fails: none.
    std::vector<std::pair<long, std::string>> Listed() {
        std::vector<std::pair<long, std::string>> windows;
        // Each line: the window's id, its desktop, its client's machine,
        // its title last.
        CProcess listed({"wmctrl", "-l"}, {"DISPLAY=" + name, "LC_ALL=C"});
        std::istringstream lines(listed.Wait(Scaled(kToolSeconds)).out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id, desktop, machine, shown;
            if (!(words >> id >> desktop >> machine)) continue;
            words.get();  // the space before the title
            std::getline(words, shown);
            windows.emplace_back(std::stol(id, nullptr, 16), shown);
        }
        return windows;
    }

    std::string name;
};

class CXWindowManager : public CDisplay {
public:
    // `command` starts the window manager, on a session bus of its own
    // when `with_bus`, as its desktop's session has one.
    CXWindowManager(std::string name, std::vector<std::string> command, bool with_bus);
    ~CXWindowManager() override;
    CProtocol Protocol() const override { return CProtocol::kX11; }
    CPictureFrom PictureFrom() const override { return CPictureFrom::kScreen; }
    std::string CloseAction() const override {
        return "the window manager's close (wmctrl -c, _NET_CLOSE_WINDOW)";
    }
    std::vector<std::string> ClientEnvironment() const override;
    std::unique_ptr<CWindows> Windows(std::function<std::string()>) override;

private:
    void Launch() override;

    std::vector<std::string> command;
    bool with_bus;
    std::unique_ptr<CVirtualDisplay> xvfb;
};

}  // namespace

CXWindowManager::CXWindowManager(std::string display_name, std::vector<std::string> starts,
                                 bool bus)
    : CDisplay(std::move(display_name)), command(std::move(starts)), with_bus(bus) {}

// Its display ends first, and with it the window manager's connection.
CXWindowManager::~CXWindowManager() = default;

std::vector<std::string> CXWindowManager::ClientEnvironment() const {
    return {"DISPLAY=" + xvfb->Name(), "WAYLAND_DISPLAY"};
}

std::unique_ptr<CWindows> CXWindowManager::Windows(std::function<std::string()>) {
    auto windows = std::make_unique<CManagedWindows>(xvfb->Name());
    if (!windows->client.Connected()) return nullptr;
    return windows;
}

void CXWindowManager::Launch() {
    xvfb = std::make_unique<CVirtualDisplay>(SessionEnvironment());
    if (xvfb->Name().empty()) {
        failure = "Xvfb did not start";
        return;
    }
    // An X session's display manager says it is one: muffin 6, which can
    // be a Wayland compositor too, ends at start without it ("Unsupported
    // session type").
    std::vector<std::string> env = {"DISPLAY=" + xvfb->Name(), "XDG_SESSION_TYPE=x11"};
    if (with_bus) {
        const std::string bus = StartSessionBus();
        if (bus.empty()) return;
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    }
    const std::string log = Folder() + "/" + command[0] + ".log";
    const pid_t manager = Spawn(command, env, log);
    if (manager <= 0) return;
    // It is up once it names itself on the root window, as `wmctrl -m`
    // reads it.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(Scaled(kDisplayStartSeconds));
    for (;;) {
        CProcess asked({"wmctrl", "-m"}, {"DISPLAY=" + xvfb->Name()});
        if (asked.Wait(Scaled(kToolSeconds)).status == 0) return;
        if (waitpid(manager, nullptr, WNOHANG) == manager) {
            failure = command[0] + " ended; its log:\n" + ReadFile(log);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            failure = command[0] + " did not name itself in time; its log:\n" + ReadFile(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Openbox, LXDE's and LXQt's window manager, as it starts with no
// configuration of its own.
std::unique_ptr<CDisplay> NewOpenbox() {
    return std::make_unique<CXWindowManager>("openbox", std::vector<std::string>{"openbox"}, false);
}

// xfwm4, Xfce's window manager, on a session bus of its own, as Xfce's
// session starts it: its settings (xfconf) are its defaults.
std::unique_ptr<CDisplay> NewXfwm4() {
    return std::make_unique<CXWindowManager>("xfwm4", std::vector<std::string>{"xfwm4"}, true);
}

// KDE Plasma's KWin on X, as Debian 12's Plasma session starts it
// (plasma-kwin_x11.service: kwin_x11 --replace), on a session bus of its
// own: a compositing window manager, which draws the screen with OpenGL
// (Mesa's llvmpipe on Xvfb), its own decoration (Breeze) and its effects at
// their defaults.
std::unique_ptr<CDisplay> NewKWinX11() {
    return std::make_unique<CXWindowManager>(
        "kwin_x11", std::vector<std::string>{"kwin_x11", "--replace"}, true);
}

// marco, MATE's window manager, as MATE's session starts it (its desktop
// file: marco), on a session bus of its own: at its defaults, which make it
// a compositing manager (org.mate.Marco.general compositing-manager). Its
// settings schemas include those of MATE's settings daemon
// (org.mate.peripherals-mouse), without which it stops at start.
std::unique_ptr<CDisplay> NewMarco() {
    return std::make_unique<CXWindowManager>("marco", std::vector<std::string>{"marco"}, true);
}

// muffin, Cinnamon's window manager, as its desktop file starts it
// (muffin), on a session bus of its own: a compositor, which draws the
// screen with GLX (Mesa's llvmpipe on Xvfb). Its settings schemas include
// those of Cinnamon's settings daemon
// (org.cinnamon.settings-daemon.peripherals.touchscreen), without which it
// stops at start.
std::unique_ptr<CDisplay> NewMuffin() {
    return std::make_unique<CXWindowManager>("muffin", std::vector<std::string>{"muffin"}, true);
}
