// weston, Wayland's reference compositor, with its default shell (the
// desktop shell) and no weston.ini, as it comes: on its headless backend,
// as a kiosk or a small board runs it with nothing attached, and on its X11
// backend on Xvfb, whose window is weston's screen and whose keyboard and
// pointer are its seat. weston has no tool that lists its windows, so the
// tests read the program's side of its talk with weston (WAYLAND_DEBUG, as
// on mutter): its window is the xdg_toplevel with its title, its size the
// window geometry it set, weston leaving the size to it.
//
// On the X11 backend the picture is weston's screen as a user sees it, its
// X window read from Xvfb, and the window's place on it is weston's own
// word: the pointer, moved there through the seat (xdotool), is told to the
// program as a place in its surface. weston has no close of its own for a
// window that draws its own title bar: the user's close is that title bar's
// button, which libdecor draws for SDL, pressed through the seat.
//
// The headless backend offers no seat, so no picture of the window can be
// had there but the frame the program hands weston, and nobody can close a
// window: the run is ended as the system ends it (NoSeat()).
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "display.h"
#include "process.h"
#include "time_scale.h"
#include "wayland_trace.h"
#include "xdisplay.h"

namespace {

const char kSocket[] = "wayland-1";

// The name weston takes for a backend whose name starts with `kind`, from
// the list its help gives: "headless-backend.so" in weston 10,
// "headless" from weston 11 on. Empty if it lists none such.
std::string Backend(const std::string& kind) {
    std::istringstream lines(RunTool({"weston", "--help"}, {"LC_ALL=C"}));
    bool listing = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("--backend=") != std::string::npos) {
            listing = true;
            continue;
        }
        std::istringstream words(line);
        std::string word, more;
        if (!(words >> word) || word[0] == '-') {
            if (listing) break;
            continue;
        }
        if (listing && !(words >> more) && word.compare(0, kind.size(), kind) == 0) return word;
    }
    return "";
}

// The program's windows, from its trace.
class CTracedWindows : public CWindows {
public:
    explicit CTracedWindows(std::function<std::string()> program_trace)
        : trace(std::move(program_trace)) {}

    long FindWindow(const std::string& title, double seconds) override {
        return PollFor(seconds, [&]() -> long {
            for (const CTracedWindow& window : Windows())
                if (window.title == title && window.width > 0 && window.drawn) return window.made;
            return 0;
        });
    }
    void Size(long window, int* width, int* height) override {
        CTracedWindow found;
        Find(window, &found);
        *width = found.width;
        *height = found.height;
    }

protected:
    std::string Trace() const { return trace ? trace() : ""; }
    std::vector<CTracedWindow> Windows() const { return TracedWindows(Trace()); }
    // By the order it was made in, which the window is known by here.
    bool Find(long window, CTracedWindow* found) const {
        for (const CTracedWindow& w : Windows())
            if (w.made == window) {
                *found = w;
                return true;
            }
        return false;
    }

private:
    std::function<std::string()> trace;
};

// On the headless backend: the picture is the program's frozen frame, and
// there is no close (the tests end the run themselves).
class CHeadlessWindows : public CTracedWindows {
public:
    CHeadlessWindows(std::string frame, std::function<std::string()> program_trace)
        : CTracedWindows(std::move(program_trace)), frame_path(std::move(frame)) {
        std::remove(frame_path.c_str());  // the test before's
    }
    CPicture Capture(long window) override {
        CTracedWindow found;
        return Find(window, &found) ? ReadFrame(frame_path) : CPicture();
    }
    void Close(long) override {}

private:
    std::string frame_path;
};

struct CPoint {
    int x, y;
};

// On the X11 backend: weston's screen is its X window, at the scale of one
// pixel a pixel, and the seat's pointer is X's.
class CX11Windows : public CTracedWindows {
public:
    CX11Windows(std::string display, long screen_window, std::function<std::string()> program_trace)
        : CTracedWindows(std::move(program_trace)),
          client(display),
          name(std::move(display)),
          screen(screen_window) {
        client.Size(Window(screen), &screen_width, &screen_height);
    }
    bool Connected() const { return client.Connected() && screen_width > 0; }

    CPicture Capture(long window) override {
        CTracedWindow found;
        CPoint at;
        if (!Find(window, &found) || !Place(found, &at)) return CPicture();
        if (at.x < 0 || at.y < 0 || at.x + found.width > screen_width ||
            at.y + found.height > screen_height) {
            std::cerr << "the window, " << found.width << " × " << found.height << " at " << at.x
                      << "," << at.y << ", is not all on weston's screen\n";
            return CPicture();
        }
        return client.CaptureArea(Window(screen), at.x, at.y, found.width, found.height);
    }

    // The title bar is what of the window geometry lies above the program's
    // surface; its close button is its last, at its right end, as wide as
    // the bar is high or wider: pressed in the bar's last square, at a row
    // where weston tells the program the pointer is over its title bar (its
    // panel may cover the bar's top). Where the panel covers it all, the
    // window is first moved down, as weston's user does: Super and a drag.
    void Close(long window) override {
        for (int tries = 0; tries < 2; ++tries) {
            CTracedWindow found;
            CPoint at;
            if (!Find(window, &found) || !Place(found, &at)) {
                std::cerr << "cannot close the window on weston: it is not on its screen\n";
                return;
            }
            const int bar = -found.geometry_y;
            if (bar <= 0) {
                std::cerr << "cannot close the window on weston: it has no title bar (libdecor "
                             "drew none)\n";
                return;
            }
            const int x = at.x + found.geometry_x + found.geometry_width - bar / 2;
            for (int y = at.y - bar / 2; y < at.y; y += 2) {
                const std::size_t since = Trace().size();
                Move(x, y);
                const CTracedPointer pointer = PointerAfter(since);
                // The bar's own surface, where libdecor puts it, above the
                // program's: told this very place in it.
                if (!pointer.fresh || pointer.surface == 0 || pointer.surface == found.surface ||
                    std::lround(pointer.x) != x - at.x - found.geometry_x ||
                    std::lround(pointer.y) != y - at.y + bar)
                    continue;
                std::cout << "[          ] weston's window: its client area at " << at.x << ","
                          << at.y << ", its title bar " << bar
                          << " high; its close button pressed at " << x << "," << y << "\n";
                RunTool({"xdotool", "click", "1"}, {"DISPLAY=" + name});
                return;
            }
            places.erase(found.made_at);
            Move(at.x + found.width / 2, at.y + found.height / 2);
            RunTool({"xdotool", "keydown", "super", "mousedown", "1"}, {"DISPLAY=" + name});
            Move(at.x + found.width / 2, at.y + found.height / 2 + 2 * bar);
            RunTool({"xdotool", "mouseup", "1", "keyup", "super"}, {"DISPLAY=" + name});
            std::cout << "[          ] weston's window: its title bar covered at " << at.x << ","
                      << at.y - bar << ": moved down with Super and a drag\n";
        }
        std::cerr << "cannot close the window on weston: its title bar stays covered\n";
    }

private:
    void Move(int x, int y) {
        RunTool({"xdotool", "mousemove", "--window", std::to_string(screen), std::to_string(x),
                 std::to_string(y)},
                {"DISPLAY=" + name});
    }

    // The pointer once weston has told the program of a move made at the
    // trace's byte `since`; not fresh when it told nothing, as where the
    // pointer is over none of the program's surfaces.
    CTracedPointer PointerAfter(std::size_t since) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(Scaled(kMoveSeconds));
        CTracedPointer pointer;
        do {
            pointer = TracedPointer(Trace(), since);
            if (pointer.fresh) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return pointer;
    }

    // Moves the pointer to `point`: true, with where in `surface` weston
    // told the program it is, when that is over `surface`.
    bool Over(long surface, CPoint point, CPoint* local) {
        const std::size_t since = Trace().size();
        Move(point.x, point.y);
        const CTracedPointer pointer = PointerAfter(since);
        if (!pointer.fresh || pointer.surface != surface) return false;
        *local = {int(std::lround(pointer.x)), int(std::lround(pointer.y))};
        return true;
    }

    // Where weston shows the window's surface on its screen, found once per
    // surface: the pointer is moved over weston's screen until weston tells
    // the program it is over that surface, and where in it. weston's X11
    // backend moves its pointer by X's motions, not to X's place, and keeps
    // it on its screen: moved to one corner and then the other, it is at
    // that other corner, where X's is, and stays with it after. It is left
    // there, where it covers nothing of the window: the picture would show
    // it.
    bool Place(const CTracedWindow& window, CPoint* at) {
        const auto known = places.find(window.made_at);
        if (known != places.end()) {
            *at = known->second;
            return true;
        }
        const CPoint corner = {screen_width - 1, screen_height - 1};
        Move(0, 0);
        Move(corner.x, corner.y);
        std::vector<CPoint> points = {{screen_width / 2, screen_height / 2}};
        const int kStep = 96;  // less than any window's side
        for (int y = kStep / 2; y < screen_height; y += kStep)
            for (int x = kStep / 2; x < screen_width; x += kStep) points.push_back({x, y});
        // An event weston sent before a move (as the window appeared under
        // the pointer) may reach the trace after it: a place is taken once a
        // second move, elsewhere on the window, is told where it went.
        bool found = false;
        CTracedWindow still;
        for (const CPoint& point : points) {
            if (!Find(window.made, &still)) break;  // gone: SDL replaced it
            CPoint local;
            if (!Over(window.surface, point, &local)) continue;
            const CPoint guess = {point.x - local.x, point.y - local.y};
            const CPoint check = {
                guess.x + window.width / 2 + (local.x < window.width / 2 ? 9 : -9),
                guess.y + window.height / 2};
            CPoint told;
            if (Over(window.surface, check, &told) && told.x == check.x - guess.x &&
                told.y == check.y - guess.y) {
                *at = guess;
                found = true;
                break;
            }
        }
        Move(corner.x, corner.y);
        if (found) places[window.made_at] = *at;
        return found;
    }

    // For weston to tell the program of a move: at once, but for the
    // program's frame, which it reads its events between.
    static constexpr double kMoveSeconds = 0.25;

    CXClient client;
    std::string name;
    long screen;
    int screen_width = 0, screen_height = 0;
    std::map<std::string, CPoint> places;  // by the line that made the window
};

// The one window shown on an X display of weston's alone: weston's. 0 if
// none is.
long ShownWindow(Display* x) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    long shown = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && shown == 0; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            shown = long(children[i]);
    }
    if (children != nullptr) XFree(children);
    return shown;
}

class CWeston : public CDisplay {
public:
    CProtocol Protocol() const override { return CProtocol::kWayland; }
    // The program also traces its Wayland messages on standard error.
    std::vector<std::string> ClientEnvironment() const override {
        return {"XDG_RUNTIME_DIR=" + Runtime(), std::string("WAYLAND_DISPLAY=") + kSocket,
                "DISPLAY", "WAYLAND_DEBUG=client"};
    }

protected:
    CWeston(std::string display_name, std::string backend_kind)
        : CDisplay(std::move(display_name)), kind(std::move(backend_kind)) {}

    // Starts weston on its backend with `env` besides the session's.
    void StartWeston(const std::vector<std::string>& env) {
        const std::string backend = Backend(kind);
        if (backend.empty()) {
            failure = "weston --help lists no " + kind + " backend (or weston is not on PATH)";
            return;
        }
        const std::string log = Folder() + "/weston.log";
        const pid_t weston =
            Spawn({"weston", "--backend=" + backend, std::string("--socket=") + kSocket}, env, log);
        // It says nothing on a descriptor when it is ready; its socket is
        // there once it listens.
        if (weston > 0) WaitForSocket(weston, "weston", kSocket, log);
    }

private:
    std::string kind;
};

class CWestonHeadless : public CWeston {
public:
    CWestonHeadless() : CWeston("weston_headless", "headless") {}
    CPictureFrom PictureFrom() const override { return CPictureFrom::kProgramsFrame; }
    std::string CloseAction() const override {
        return "none a user has: with no seat nobody can close a window, and the run is ended "
               "as the system ends it, by SIGTERM";
    }
    // And the frame counter writes its frozen frame.
    std::vector<std::string> ClientEnvironment() const override {
        std::vector<std::string> env = CWeston::ClientEnvironment();
        env.push_back("QUORVEL3_PICTURE_TO=" + FramePath());
        return env;
    }
    std::string NoSeat() const override {
        return "weston's headless backend offers no seat (wl_seat): no keyboard and no pointer, "
               "as on a kiosk with none attached";
    }
    std::unique_ptr<CWindows> Windows(std::function<std::string()> program_trace) override {
        return std::make_unique<CHeadlessWindows>(FramePath(), std::move(program_trace));
    }

private:
    void Launch() override { StartWeston({}); }
};

class CWestonX11 : public CWeston {
public:
    CWestonX11() : CWeston("weston_x11", "x11") {}
    CPictureFrom PictureFrom() const override { return CPictureFrom::kScreen; }
    std::string CloseAction() const override {
        return "the title bar's close button, which libdecor draws for SDL, pressed through "
               "weston's seat (xdotool on its X11 backend's window)";
    }
    std::unique_ptr<CWindows> Windows(std::function<std::string()> program_trace) override {
        auto windows =
            std::make_unique<CX11Windows>(xvfb->Name(), screen, std::move(program_trace));
        if (!windows->Connected()) return nullptr;
        return windows;
    }

private:
    void Launch() override {
        xvfb = std::make_unique<CVirtualDisplay>(SessionEnvironment());
        if (xvfb->Name().empty()) {
            failure = "Xvfb did not start";
            return;
        }
        StartWeston({"DISPLAY=" + xvfb->Name()});
        if (!failure.empty()) return;
        Display* x = XOpenDisplay(xvfb->Name().c_str());
        if (x == nullptr) {
            failure = "cannot connect to weston's Xvfb";
            return;
        }
        screen = PollFor(Scaled(kDisplayStartSeconds), [&] { return ShownWindow(x); });
        XCloseDisplay(x);
        if (screen == 0) failure = "weston showed no window on its Xvfb";
    }

    std::unique_ptr<CVirtualDisplay> xvfb;
    long screen = 0;  // weston's X window
};

}  // namespace

std::unique_ptr<CDisplay> NewWestonHeadless() { return std::make_unique<CWestonHeadless>(); }
std::unique_ptr<CDisplay> NewWestonX11() { return std::make_unique<CWestonX11>(); }
