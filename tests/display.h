#pragma once

// The displays the end-to-end tests run the program on, each a desktop's
// display server and window manager (or none) as it comes, and one interface
// for what the tests do there: find the window, measure it, take its
// picture, close it as the desktop's user does. Each display is one class in
// tests/displays/, and the list of them, one a line, is
// tests/displays/list.cpp.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "picture.h"

// The windows of a display, by the display's own ids for them (0: none).
class CWindows {
public:
    virtual ~CWindows() = default;
    // The visible window with this title, waiting up to `seconds`; 0 if none.
    virtual long FindWindow(const std::string& title, double seconds) = 0;
    // The same, once it shows more than black.
    long FindDrawnWindow(const std::string& title, double seconds) {
        return ::FindDrawnWindow(*this, title, seconds);
    }
    // The client area's size, as the display has it; 0 × 0 for a window
    // that has gone.
    virtual void Size(long window, int* width, int* height) = 0;
    // Empty for a window that has gone.
    virtual CPicture Capture(long window) = 0;
    // The desktop's own close of the window, as its user asks for it.
    virtual void Close(long window) = 0;
};

// One display, started on Start() and ended with the object, with a folder
// of its own under the build folder: its home (HOME and the XDG folders in
// it) and its runtime folder, which nothing else shares.
class CDisplay {
public:
    enum class CProtocol { kX11, kWayland };
    // What the tests can read of a window: the display's own picture of the
    // screen, or, where the display offers none, the frame the program hands
    // it, which the preloaded frame counter writes as it freezes the window
    // (ClientEnvironment() names the file).
    enum class CPictureFrom { kScreen, kProgramsFrame };

    virtual ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    virtual CProtocol Protocol() const = 0;
    virtual CPictureFrom PictureFrom() const = 0;
    // How the window is closed there, in words for the tests' output.
    virtual std::string CloseAction() const = 0;
    // Why this build of the tests cannot use the display (empty: it can).
    virtual std::string Unbuilt() const { return ""; }
    // Why the display offers no seat, no keyboard or pointer (empty: it has
    // one). Nobody can close a window there, and an SDL that takes a seat
    // for granted may not start there at all.
    virtual std::string NoSeat() const { return ""; }

    // Starts it, once; Failure() says why when it did not.
    void Start();
    bool Started() const { return started; }
    const std::string& Failure() const { return failure; }
    // What the test's output should say of how it was started (empty if
    // nothing), such as a copy of a binary run in place of the system's.
    const std::string& Note() const { return note; }

    // The environment, as CProcess takes it, that points a client at this
    // display and at no other.
    virtual std::vector<std::string> ClientEnvironment() const = 0;
    // Its windows, for one test. `program_trace` gives what the program has
    // written on standard error so far.
    virtual std::unique_ptr<CWindows> Windows(std::function<std::string()> program_trace) = 0;

protected:
    // `name` names its folder.
    explicit CDisplay(std::string name);
    // Starts the display's processes; sets `failure` when they did not start.
    virtual void Launch() = 0;
    // Whether it runs as the user nobody (GiveToNobody), who must reach its
    // folder.
    virtual bool ForNobody() const { return false; }

    const std::string& Folder() const { return folder; }
    std::string Home() const { return folder + "/home"; }
    std::string Runtime() const { return folder + "/run"; }
    // HOME, the XDG folders in it and XDG_RUNTIME_DIR, as CProcess takes
    // them.
    std::vector<std::string> SessionEnvironment() const;
    // Where the frame counter writes the frame it freezes, on a display
    // whose picture is the program's frame.
    std::string FramePath() const { return folder + "/window.ppm"; }

    // Starts `argv` with the session's folders and these variables, its
    // output in `log`, `ready` as its descriptor 3 (none if -1); as nobody
    // when `as_nobody`. Ended with the display, last started first.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& log, int ready = -1, bool as_nobody = false);
    // Spawn with a pipe as descriptor 3: the first `count` lines it writes
    // there within the start's limit (fewer if it ends or is late; none,
    // with `failure` said, if it cannot start).
    std::vector<std::string> SpawnAndRead(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& env,
                                          const std::string& log, std::size_t count,
                                          bool as_nobody = false);
    // A session bus of the display's own, as dbus-run-session starts one,
    // but ours to end: its address, or empty with `failure` said.
    std::string StartSessionBus();
    // Waits for `pid` to listen on `socket` in the runtime folder; false,
    // with `failure` said (and its `log`), when it ended or was late.
    bool WaitForSocket(pid_t pid, const std::string& what, const std::string& socket,
                       const std::string& log);
    // Gives the folder, and all in it, to the user nobody.
    bool GiveToNobody();

    std::string failure;
    std::string note;

private:
    std::string name;
    std::string folder;
    std::vector<pid_t> pids;  // in the order started
    bool started = false;
};

// The limit for a display to start: each listens within a second on a quiet
// machine.
extern const double kDisplayStartSeconds;
// For the display's tools (swaymsg, grim, D-Bus calls), which answer at once.
extern const double kToolSeconds;

// A tool's standard output once it has ended; when it fails, empty, and what
// it said goes on to standard error.
std::string RunTool(const std::vector<std::string>& command, const std::vector<std::string>& env);
// The frame the frame counter wrote at `path`; empty when there is none.
CPicture ReadFrame(const std::string& path);

// The list's entries: a display's name, as the tests' names end in it, and
// what makes it (not yet started).
struct CDisplayEntry {
    const char* name;
    std::unique_ptr<CDisplay> (*make)();
};
const std::vector<CDisplayEntry>& Displays();
// For GoogleTest's messages: an entry is its name.
inline void PrintTo(const CDisplayEntry& entry, std::ostream* out) { *out << entry.name; }
