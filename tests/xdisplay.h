#pragma once

// A virtual X display for the end-to-end tests, and what they do on it:
// find a window, measure it, take its picture, ask it to close.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "display.h"
#include "picture.h"

// Xvfb on a free display number, for as long as the object lives; `env`
// ("NAME=value") set in its environment.
class CVirtualDisplay {
public:
    explicit CVirtualDisplay(const std::vector<std::string>& env = {});
    ~CVirtualDisplay();
    CVirtualDisplay(const CVirtualDisplay&) = delete;
    CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

    // ":N", or empty when Xvfb did not start.
    const std::string& Name() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

// A client connection to a display.
class CXClient {
public:
    explicit CXClient(const std::string& display);
    ~CXClient();
    CXClient(const CXClient&) = delete;
    CXClient& operator=(const CXClient&) = delete;

    bool Connected() const { return display != nullptr; }
    // The top-level window with this title, waiting up to `seconds`; 0 if none.
    Window FindWindow(const std::string& title, double seconds);
    // The same, once it shows more than black: the window the program draws
    // in. SDL replaces its first window when it makes the GL renderer, so a
    // window found before that may vanish.
    Window FindDrawnWindow(const std::string& title, double seconds);
    // The titles of the top-level windows shown now.
    std::vector<std::string> Titles();
    // The client area's size.
    void Size(Window window, int* width, int* height);
    // Where the client area's top left corner is on the screen; false for
    // a window that has gone.
    bool Place(Window window, int* x, int* y);
    // What the window itself holds.
    CPicture Capture(Window window);
    // What the screen shows where the window's client area is: under a
    // compositing window manager, what it made of the window, which may not
    // be what the window holds. Empty where the area is not all on the
    // screen.
    CPicture CaptureScreen(Window window);
    // This much of `drawable` from its point left, top, which must lie on it.
    CPicture CaptureArea(Drawable drawable, int left, int top, int width, int height);
    // What a window manager sends when the user closes the window.
    void SendDeleteWindow(Window window);
    // Sends `count` pointer motions across the window and then the close, in
    // one batch, so that the program finds them all queued ahead of the close.
    void SendMotionsThenDelete(Window window, int count);

private:
    // The top-level windows shown now, each with its title.
    std::vector<std::pair<Window, std::string>> Shown();

    Display* display;
};

// The windows of an X display (tests/display.h) through a client connection
// of their own.
class CXWindows : public CWindows {
public:
    explicit CXWindows(const std::string& display) : client(display) {}
    long FindWindow(const std::string& title, double seconds) override {
        return long(client.FindWindow(title, seconds));
    }
    void Size(long window, int* width, int* height) override {
        client.Size(Window(window), width, height);
    }
    CPicture Capture(long window) override { return client.Capture(Window(window)); }
    // What a window manager sends when the user closes the window.
    void Close(long window) override { client.SendDeleteWindow(Window(window)); }

    CXClient client;
};
