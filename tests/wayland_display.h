#pragma once

// A headless Wayland compositor for the end-to-end tests, and what they do on
// it: find a window, measure it, take its picture, ask it to close. Two of
// them, each as it comes but for what a headless run needs:
// - sway, on wlroots' headless backend with its software renderer; the
//   tests ask it through its own tools, swaymsg (with jq to read its
//   answers) and grim;
// - GNOME's mutter, headless with a virtual monitor, on a session bus of its
//   own. It offers no picture of its windows and no list of them (those are
//   GNOME Shell's), so the tests read what it told the program and what the
//   program handed it (see CWaylandClient), and close the window with the
//   keys a user presses, Alt+F4, through its remote-desktop interface.

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "picture.h"

enum class CCompositorKind { kSway, kMutter };

// The compositor in a private runtime folder, for as long as the object
// lives, with its own rules for placing windows. sway refuses to run as
// root: a root process starts it as nobody.
class CWaylandCompositor {
public:
    explicit CWaylandCompositor(CCompositorKind which = CCompositorKind::kSway);
    ~CWaylandCompositor();
    CWaylandCompositor(const CWaylandCompositor&) = delete;
    CWaylandCompositor& operator=(const CWaylandCompositor&) = delete;

    CCompositorKind Kind() const { return kind; }
    // The socket's name in the runtime folder ("wayland-1"), or empty when
    // the compositor did not start; Failure() says why.
    const std::string& Name() const { return name; }
    const std::string& Failure() const { return failure; }
    // The environment, as CProcess takes it, that points a client at this
    // compositor and at no X display. On mutter it also has the program
    // trace its Wayland messages on standard error (WAYLAND_DEBUG) and the
    // frame counter write its frozen frame to PicturePath().
    std::vector<std::string> ClientEnvironment() const;
    // sway's command socket, for swaymsg.
    const std::string& CommandSocket() const { return command_socket; }
    // mutter's session bus.
    const std::string& BusAddress() const { return bus_address; }
    std::string PicturePath() const { return folder + "/window.ppm"; }

private:
    void StartSway();
    void StartMutter();
    // Starts `argv` with the runtime folder and these variables, its output
    // in `log`, `ready` as its descriptor 3; as nobody when `as_nobody`.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& log, int ready, bool as_nobody);
    // Spawn with a pipe as descriptor 3, kept to be ended; the first `count`
    // lines it writes there within the start's limit (fewer if it ends or
    // is late; none, with `failure` said, if it cannot start).
    std::vector<std::string> SpawnAndRead(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& env,
                                          const std::string& log, std::size_t count,
                                          bool as_nobody);

    CCompositorKind kind;
    std::vector<pid_t> pids;  // in the order started
    std::string folder;
    std::string name;
    std::string command_socket;
    std::string bus_address;
    std::string failure;
};

// The windows of a compositor, by its ids for them.
//
// On mutter the one window watched is the program's, and what is read is
// the program's side of its talk with mutter, which shows the same as
// mutter's own picture would: the size is the last one mutter configured
// the window's xdg_toplevel with (its say on the window's size; the program
// draws at that size, and stretches the field over any other); the picture
// is the buffer the program hands mutter for the frozen frame, read back
// just before its present, at the size it draws at. SDL sets no buffer
// scale, and a viewport (SDL 2.32 and 3) only of the window's own size, so
// with both 640 × 480 each pixel of the buffer is one of the output's.
class CWaylandClient {
public:
    // `program_trace`, on mutter, gives the program's standard error so far. On
    // mutter a client is for one test: it forgets the picture of the one
    // before.
    explicit CWaylandClient(const CWaylandCompositor& of,
                            std::function<std::string()> program_trace = nullptr);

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

    struct CView {
        long id;
        int x, y, width, height;  // the client area, in the compositor's space
        std::string title;
    };

private:
    std::vector<CView> Views();
    bool Find(long window, CView* view);
    const CWaylandCompositor& compositor;
    std::function<std::string()> trace;
};
