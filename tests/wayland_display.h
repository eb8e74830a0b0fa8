#pragma once

// A headless Wayland compositor for the end-to-end tests, and what they do on
// it: find a window, measure it, take its picture, ask it to close. The
// compositor is sway on wlroots' headless backend with its software
// renderer; the tests ask it through its own tools, swaymsg (with jq to read
// its answers) and grim.

#include <sys/types.h>

#include <string>
#include <vector>

#include "picture.h"

// sway in a private runtime folder, for as long as the object lives, with
// its own rules for placing windows, drawing no border around them. sway
// refuses to run as root: a root process starts it as nobody.
class CWaylandCompositor {
public:
    CWaylandCompositor();
    ~CWaylandCompositor();
    CWaylandCompositor(const CWaylandCompositor&) = delete;
    CWaylandCompositor& operator=(const CWaylandCompositor&) = delete;

    // The socket's name in the runtime folder ("wayland-1"), or empty when
    // sway did not start; Failure() says why.
    const std::string& Name() const { return name; }
    const std::string& Failure() const { return failure; }
    // The environment, as CProcess takes it, that points a client at this
    // compositor and at no X display.
    std::vector<std::string> ClientEnvironment() const;
    // sway's command socket, for swaymsg.
    const std::string& CommandSocket() const { return command_socket; }

private:
    pid_t pid = -1;
    std::string folder;
    std::string name;
    std::string command_socket;
    std::string failure;
};

// The windows of a compositor, by sway's ids for them.
class CWaylandClient {
public:
    explicit CWaylandClient(const CWaylandCompositor& of) : compositor(of) {}

    // The visible window with this title, waiting up to `seconds`; 0 if none.
    long FindWindow(const std::string& title, double seconds);
    // The same, once it shows more than black.
    long FindDrawnWindow(const std::string& title, double seconds);
    // The client area's size; 0 × 0 for a window that has gone.
    void Size(long window, int* width, int* height);
    // Empty for a window that has gone.
    CPicture Capture(long window);
    // What the compositor does when the user closes the window.
    void Close(long window);

private:
    struct CView {
        long id;
        int x, y, width, height;  // the client area, in the compositor's space
        std::string title;
    };
    std::vector<CView> Views();
    bool Find(long window, CView* view);
    const CWaylandCompositor& compositor;
};
