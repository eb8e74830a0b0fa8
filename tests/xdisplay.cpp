#include "xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

CVirtualDisplay::CVirtualDisplay(const std::vector<std::string>& env) {
    // Xvfb picks a free display number itself and writes it to this pipe.
    int ready[2];
    if (pipe(ready) != 0) return;
    // The arguments the scripts' Xvfb takes too (scripts/lib/xvfb.args), and
    // QUORVEL3_XVFB_ARGS's, word by word: such as "-extension MIT-SHM" for a
    // client whose byte order is not the server's, which that extension's
    // images would mix up.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(ready[1])};
    const char* more = std::getenv("QUORVEL3_XVFB_ARGS");
    std::istringstream words(std::string(QUORVEL3_XVFB_ARGS_LINE) + " " +
                             (more != nullptr ? more : ""));
    for (std::string word; words >> word;) args.push_back(word);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // the display goes with the tests
        close(ready[0]);
        for (const std::string& variable : env) {
            const std::size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        // Quiet: with -displayfd it tries one number after another, and says
        // "server already running" of each one in use. Whether it started is
        // told by the number it writes, or by the pipe closing.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(ready[1]);
    // It writes the number once it listens, or the pipe closes as it ends.
    // No limit of our own: it takes well under a second on a quiet machine,
    // but a busy one has held it for over 100 s (docs/testing.md says why),
    // and CTest's limit covers an Xvfb that hangs.
    char number[32] = {};
    ssize_t got = 0;
    while (got < ssize_t(sizeof number) - 1) {
        const ssize_t n = read(ready[0], number + got, sizeof number - 1 - std::size_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
        if (number[got - 1] == '\n') break;
    }
    close(ready[0]);
    if (got > 1 && number[got - 1] == '\n') name = ":" + std::string(number, std::size_t(got - 1));
}

CVirtualDisplay::~CVirtualDisplay() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

namespace {

XErrorHandler default_error_handler = nullptr;

// A window may go between finding it and asking about it: SDL replaces its
// window with a new one when it makes the GL renderer. Xlib's default
// handler would end the process on the errors that follow; instead the
// call about the vanished window fails (Capture gives an empty picture).
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable ||
        error->error_code == BadMatch)
        return 0;
    return default_error_handler(display, error);
}

}  // namespace

CXClient::CXClient(const std::string& name) : display(XOpenDisplay(name.c_str())) {
    XErrorHandler previous = XSetErrorHandler(IgnoreVanishedWindows);
    if (previous != IgnoreVanishedWindows) default_error_handler = previous;
}

CXClient::~CXClient() {
    if (display != nullptr) XCloseDisplay(display);
}

std::vector<std::pair<Window, std::string>> CXClient::Shown() {
    std::vector<std::pair<Window, std::string>> shown;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                shown.emplace_back(children[i], name);
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return shown;
}

std::vector<std::string> CXClient::Titles() {
    std::vector<std::string> titles;
    for (const auto& window : Shown()) titles.push_back(window.second);
    return titles;
}

Window CXClient::FindWindow(const std::string& title, double seconds) {
    return PollFor(seconds, [&]() -> Window {
        for (const auto& window : Shown())
            if (window.second == title) return window.first;
        return 0;
    });
}

Window CXClient::FindDrawnWindow(const std::string& title, double seconds) {
    return ::FindDrawnWindow(*this, title, seconds);
}

void CXClient::Size(Window window, int* width, int* height) {
    XWindowAttributes attributes = {};  // stays 0 × 0 for a window that has gone
    XGetWindowAttributes(display, window, &attributes);
    *width = attributes.width;
    *height = attributes.height;
}

CPicture CXClient::Capture(Window window) {
    int width = 0, height = 0;
    Size(window, &width, &height);
    return CaptureArea(window, 0, 0, width, height);
}

bool CXClient::Place(Window window, int* x, int* y) {
    Window child;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) !=
           0;
}

CPicture CXClient::CaptureScreen(Window window) {
    int width = 0, height = 0, x = 0, y = 0;
    Size(window, &width, &height);
    if (width == 0 || !Place(window, &x, &y)) return CPicture();
    // The root window's image is the screen's, all that is drawn on it.
    return CaptureArea(DefaultRootWindow(display), x, y, width, height);
}

CPicture CXClient::CaptureArea(Drawable drawable, int left, int top, int width, int height) {
    CPicture picture;
    picture.width = width;
    picture.height = height;
    XImage* image = XGetImage(display, drawable, left, top, unsigned(picture.width),
                              unsigned(picture.height), AllPlanes, ZPixmap);
    if (image == nullptr) return CPicture();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return picture;
}

void CXClient::SendDeleteWindow(Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void CXClient::SendMotionsThenDelete(Window window, int count) {
    int width = 0, height = 0;
    Size(window, &width, &height);
    if (width == 0 || height == 0) return;  // gone
    for (int i = 0; i < count; ++i) {
        XEvent event = {};
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.root = DefaultRootWindow(display);
        event.xmotion.x = i % width;
        event.xmotion.y = (i / width) % height;
        event.xmotion.same_screen = True;
        XSendEvent(display, window, False, PointerMotionMask, &event);
    }
    SendDeleteWindow(window);
}
