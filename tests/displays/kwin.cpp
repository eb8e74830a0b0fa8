// KDE Plasma's KWin on Wayland, on its virtual backend, on a session bus of
// its own, as it comes: no rule for the tests, its own decoration (Breeze).
// The tests ask it through its scripting, as KWin's own scripts do: a
// script loaded over D-Bus prints each window's caption and geometry on
// KWin's log, and another closes the window with KWin's own close of a
// window, what its title bar's button does. Its screenshots (its ScreenShot2
// interface) are given to the programs its desktop files allow alone
// (X-KDE-DBUS-Restricted-Interfaces), so the picture is the frame the
// program hands it.
//
// Debian's kwin_wayland carries a file capability (cap_sys_resource) that
// exec refuses where the process may not be given it ("Operation not
// permitted"): there the tests run a plain copy, from the display's folder,
// and say so.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "display.h"
#include "process.h"
#include "session_bus.h"
#include "time_scale.h"

namespace {

const char kKWin[] = "kwin_wayland";
const char kSocket[] = "wayland-1";

struct CView {
    std::string id;  // KWin's internalId
    double x, y, width, height;
    std::string frame;  // its frame's size and place, in words
    std::string title;
};

// The windows, each as the script prints it on a line of KWin's log after
// its mark: its id, its buffer's place and size (the client's own surface,
// without KWin's decoration), its frame's, and its caption last.
const char kListScript[] = R"js(const mark = "MARK";
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows) {
    const b = w.bufferGeometry, f = w.frameGeometry;
    console.info(mark, String(w.internalId), b.x, b.y, b.width, b.height,
                 f.x, f.y, f.width, f.height, w.caption);
}
console.info(mark, "end");
)js";
// KWin's close of the window with this id.
const char kCloseScript[] =
    R"js(const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows) if (String(w.internalId) === "ID") w.closeWindow();
)js";

// Why exec refuses `binary`, asked for its help: empty when it does not.
std::string ExecRefused(const std::string& binary) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
        close(told[0]);
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing < 0) _exit(126);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(binary.c_str(), binary.c_str(), "--help", static_cast<char*>(nullptr));
        const int error = errno;
        if (write(told[1], &error, sizeof error) < 0) _exit(126);
        _exit(127);
    }
    close(told[1]);
    int error = 0;
    const bool refused = child > 0 && read(told[0], &error, sizeof error) == sizeof error;
    close(told[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return refused ? std::strerror(error) : "";
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
    return text;
}

// What the tests keep of a KWin across their tests: each script's name and
// mark is new to its log.
struct CScripting {
    std::string bus_address;
    std::string folder;  // the display's, with KWin's log
    int scripts = 0;
    std::string object_prefix;  // where KWin puts the scripts' objects
};

class CKWinWindows : public CWindows {
public:
    CKWinWindows(CScripting& of, std::string frame) : kwin(of), frame_path(std::move(frame)) {
        std::remove(frame_path.c_str());  // the test before's
    }

    long FindWindow(const std::string& title, double seconds) override {
        return PollFor(seconds, [&]() -> long {
            for (const CView& view : Views())
                if (view.title == title) return Number(view.id);
            return 0;
        });
    }
    void Size(long window, int* width, int* height) override {
        *width = *height = 0;
        for (const CView& view : Views())
            if (Number(view.id) == window) {
                *width = int(view.width);
                *height = int(view.height);
                std::cout << "[          ] KWin's window: its buffer " << view.width << " × "
                          << view.height << " at " << view.x << "," << view.y << "; its frame "
                          << view.frame << "\n";
            }
    }
    CPicture Capture(long window) override {
        for (const CView& view : Views())
            if (Number(view.id) == window) return ReadFrame(frame_path);
        return CPicture();
    }
    void Close(long window) override {
        for (const auto& entry : numbers)
            if (entry.second == window) {
                std::string why;
                if (!RunScript(Replaced(kCloseScript, "ID", entry.first), &why))
                    std::cerr << "cannot close the window on KWin: " << why << "\n";
            }
    }

private:
    long Number(const std::string& id) {
        const auto found = numbers.find(id);
        if (found != numbers.end()) return found->second;
        const long number = long(numbers.size()) + 1;
        numbers[id] = number;
        return number;
    }

    // Loads the script, runs it and unloads it; false, with `why`, when KWin
    // did not take it. The script's object is /Scripting/ScriptN in KWin 6
    // and /N in 5.27: whichever answers.
    bool RunScript(const std::string& script, std::string* why) {
#ifdef QUORVEL3_WITH_DBUS
        const std::string name = "quorvel3-" + std::to_string(++kwin.scripts);
        const std::string path = kwin.folder + "/" + name + ".js";
        std::ofstream(path) << script;
        CSessionBus bus(kwin.bus_address);
        if (!bus.Connected()) {
            *why = bus.Why();
            return false;
        }
        DBusMessage* load = dbus_message_new_method_call("org.kde.KWin", "/Scripting",
                                                         "org.kde.kwin.Scripting", "loadScript");
        const char* file = path.c_str();
        const char* plugin = name.c_str();
        dbus_message_append_args(load, DBUS_TYPE_STRING, &file, DBUS_TYPE_STRING, &plugin,
                                 DBUS_TYPE_INVALID);
        DBusMessage* loaded = bus.Call(load);
        dbus_int32_t number = -1;
        if (loaded != nullptr) {
            dbus_message_get_args(loaded, nullptr, DBUS_TYPE_INT32, &number, DBUS_TYPE_INVALID);
            dbus_message_unref(loaded);
        }
        bool ran = false;
        if (number < 0) {
            *why = loaded == nullptr ? bus.Why() : "loadScript: no script number";
        } else {
            const std::vector<std::string> objects =
                kwin.object_prefix.empty() ? std::vector<std::string>{"/Scripting/Script", "/"}
                                           : std::vector<std::string>{kwin.object_prefix};
            for (const std::string& prefix : objects) {
                const std::string object = prefix + std::to_string(number);
                if (bus.Send(dbus_message_new_method_call("org.kde.KWin", object.c_str(),
                                                          "org.kde.kwin.Script", "run"))) {
                    kwin.object_prefix = prefix;
                    ran = true;
                    break;
                }
            }
            if (!ran) *why = bus.Why();
        }
        DBusMessage* unload = dbus_message_new_method_call(
            "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript");
        dbus_message_append_args(unload, DBUS_TYPE_STRING, &plugin, DBUS_TYPE_INVALID);
        bus.Send(unload);
        std::remove(path.c_str());
        return ran;
#else
        (void)script;
        *why = "the tests were built without libdbus";
        return false;
#endif
    }

    // The windows as a script prints them on KWin's log; none when KWin did
    // not answer within the tools' limit.
    std::vector<CView> Views() {
        const std::string mark = "quorvel3-list-" + std::to_string(kwin.scripts + 1);
        std::string why;
        if (!RunScript(Replaced(kListScript, "MARK", mark), &why)) return {};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(Scaled(kToolSeconds));
        const std::string start = mark + " ";
        do {
            std::vector<CView> views;
            std::istringstream lines(ReadFile(kwin.folder + "/kwin.log"));
            for (std::string line; std::getline(lines, line);) {
                const std::size_t at = line.find(start);
                if (at == std::string::npos) continue;
                std::istringstream words(line.substr(at + start.size()));
                CView view;
                double fx, fy, fw, fh;
                if (!(words >> view.id)) continue;
                if (view.id == "end") return views;
                if (!(words >> view.x >> view.y >> view.width >> view.height >> fx >> fy >> fw >>
                      fh))
                    continue;
                words.get();  // the space before the caption
                std::getline(words, view.title);
                std::ostringstream frame;
                frame << fw << " × " << fh << " at " << fx << "," << fy;
                view.frame = frame.str();
                views.push_back(view);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return {};
    }

    CScripting& kwin;
    std::string frame_path;
    std::map<std::string, long> numbers;  // by KWin's ids
};

class CKWin : public CDisplay {
public:
    CKWin() : CDisplay("kwin") {}
    CProtocol Protocol() const override { return CProtocol::kWayland; }
    CPictureFrom PictureFrom() const override { return CPictureFrom::kProgramsFrame; }
    std::string CloseAction() const override {
        return "KWin's close of the window (closeWindow, from a script)";
    }
#ifndef QUORVEL3_WITH_DBUS
    std::string Unbuilt() const override {
        return "the tests were built without libdbus, which asks KWin for its windows";
    }
#endif
    std::vector<std::string> ClientEnvironment() const override {
        return {"XDG_RUNTIME_DIR=" + Runtime(), std::string("WAYLAND_DISPLAY=") + kSocket,
                "DISPLAY", "QUORVEL3_PICTURE_TO=" + FramePath()};
    }
    std::unique_ptr<CWindows> Windows(std::function<std::string()>) override {
        return std::make_unique<CKWinWindows>(scripting, FramePath());
    }

private:
    // kwin_wayland on PATH, or where exec refuses it, a copy without its
    // file capability.
    std::string Binary() {
        std::string found;
        const char* on_path = std::getenv("PATH");
        std::istringstream path(on_path != nullptr ? std::string(on_path) : std::string());
        for (std::string dir; found.empty() && std::getline(path, dir, ':');)
            if (access((dir + "/" + kKWin).c_str(), X_OK) == 0) found = dir + "/" + kKWin;
        if (found.empty()) {
            failure = std::string(kKWin) + " is not on PATH";
            return "";
        }
        const std::string refused = ExecRefused(found);
        if (refused.empty()) return found;
        std::string copy = Folder() + "/" + kKWin;
        std::error_code error;
        std::filesystem::copy_file(found, copy, error);  // its data, not its capability
        if (error || chmod(copy.c_str(), 0755) != 0) {
            failure = "cannot copy " + found + ": " + error.message();
            return "";
        }
        note = "exec refuses " + found + " here (" + refused +
               "), for its file capability: run from a copy without it, " + copy;
        return copy;
    }

    void Launch() override {
        const std::string binary = Binary();
        if (binary.empty()) return;
        const std::string bus_address = StartSessionBus();
        if (bus_address.empty()) return;
        scripting.bus_address = bus_address;
        scripting.folder = Folder();
        const std::string log = Folder() + "/kwin.log";
        const pid_t kwin =
            Spawn({binary, "--virtual", "--no-lockscreen", "--socket", kSocket, "--width", "1280",
                   "--height", "800"},
                  {"DBUS_SESSION_BUS_ADDRESS=" + bus_address, "QT_QPA_PLATFORM=offscreen"}, log);
        if (kwin > 0) WaitForSocket(kwin, kKWin, kSocket, log);
    }

    CScripting scripting;
};

}  // namespace

std::unique_ptr<CDisplay> NewKWin() { return std::make_unique<CKWin>(); }
