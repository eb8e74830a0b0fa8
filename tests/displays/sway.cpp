// sway, on wlroots' headless backend with its software renderer, as it comes
// but for what a headless run needs. The tests ask it through its own tools:
// swaymsg (with jq to read its answers) for the windows and their close
// (`kill`, what its user's keys for closing a window run), and grim for
// their picture. sway refuses to run as root: a root process starts it as
// nobody, in a folder that is nobody's.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "display.h"
#include "field_match.h"
#include "process.h"
#include "time_scale.h"

namespace {

// No X server of its own (a client that finds none stays on Wayland), and no
// border or title bar around a window's client area. No rule places or
// sizes a window: a window that does not make its fixed size known is tiled
// to fill the output, as a user's would be. Once it listens, sway runs the
// exec line, which hands the test its socket's and its command socket's
// names on descriptor 3.
const char kSwayConfig[] = R"(xwayland disable
default_border none
default_floating_border none
exec printf '%s\n%s\n' "$WAYLAND_DISPLAY" "$SWAYSOCK" >&3
)";

struct CView {
    long id;
    int x, y, width, height;  // the client area, in the compositor's space
    std::string title;
};

class CSwayWindows : public CWindows {
public:
    CSwayWindows(std::string command_socket, std::vector<std::string> client_env)
        : socket(std::move(command_socket)), env(std::move(client_env)) {}

    long FindWindow(const std::string& title, double seconds) override {
        return PollFor(seconds, [&]() -> long {
            for (const CView& view : Views())
                if (view.title == title) return view.id;
            return 0;
        });
    }
    void Size(long window, int* width, int* height) override {
        CView view = {};
        Find(window, &view);
        *width = view.width;
        *height = view.height;
    }
    CPicture Capture(long window) override {
        CView view;
        if (!Find(window, &view)) return CPicture();
        const std::string region = std::to_string(view.x) + "," + std::to_string(view.y) + " " +
                                   std::to_string(view.width) + "x" + std::to_string(view.height);
        std::istringstream ppm(RunTool({"grim", "-g", region, "-t", "ppm", "-"}, env));
        CPicture picture;
        std::string error;
        if (!ReadPpm(ppm, &picture.width, &picture.height, &picture.pixels, &error))
            return CPicture();
        return picture;
    }
    void Close(long window) override {
        RunTool({"swaymsg", "-s", socket, "[con_id=" + std::to_string(window) + "] kill"}, {});
    }

private:
    std::vector<CView> Views() {
        // Each view on a line: its id, its client area, its title last (it
        // may hold spaces).
        const char kViews[] =
            R"jq(.. | objects | select(.type? == "con" or .type? == "floating_con")
        | select(.visible? == true)
        | [.id, .rect.x + .window_rect.x, .rect.y + .window_rect.y,
           .window_rect.width, .window_rect.height, .name]
        | map(tostring) | join(" "))jq";
        const std::string tree = RunTool({"swaymsg", "-s", socket, "-r", "-t", "get_tree"}, {});
        if (tree.empty()) return {};
        const std::string found = RunTool(
            {"jq", "-n", "-r", "--argjson", "tree", tree, std::string("$tree | ") + kViews}, {});
        std::vector<CView> views;
        std::istringstream lines(found);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            CView view;
            if (!(words >> view.id >> view.x >> view.y >> view.width >> view.height)) continue;
            words.get();  // the space before the title
            std::getline(words, view.title);
            views.push_back(view);
        }
        return views;
    }
    bool Find(long window, CView* view) {
        for (const CView& v : Views())
            if (v.id == window) {
                *view = v;
                return true;
            }
        return false;
    }

    std::string socket;
    std::vector<std::string> env;
};

class CSway : public CDisplay {
public:
    CSway() : CDisplay("sway") {}
    CProtocol Protocol() const override { return CProtocol::kWayland; }
    CPictureFrom PictureFrom() const override { return CPictureFrom::kScreen; }
    std::string CloseAction() const override { return "swaymsg kill"; }
    std::vector<std::string> ClientEnvironment() const override {
        return {"XDG_RUNTIME_DIR=" + Runtime(), "WAYLAND_DISPLAY=" + name, "DISPLAY"};
    }
    std::unique_ptr<CWindows> Windows(std::function<std::string()>) override {
        return std::make_unique<CSwayWindows>(command_socket, ClientEnvironment());
    }

private:
    bool ForNobody() const override { return geteuid() == 0; }
    void Launch() override {
        const std::string config = Folder() + "/config";
        const std::string log = Folder() + "/sway.log";
        std::ofstream(config) << kSwayConfig;
        const bool as_root = ForNobody();
        if (as_root && !GiveToNobody()) return;
        const std::vector<std::string> lines = SpawnAndRead(
            {"sway", "--config", config},
            {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"}, log, 2,
            as_root);
        if (!failure.empty()) return;
        if (lines.size() == 2 && !lines[0].empty() && !lines[1].empty()) {
            name = lines[0];
            command_socket = lines[1];
        } else {
            std::ostringstream why;
            why << "sway ended, or did not listen within " << Scaled(kDisplayStartSeconds)
                << " s; its log:\n"
                << ReadFile(log);
            failure = why.str();
        }
    }

    std::string name;            // its socket's, in the runtime folder
    std::string command_socket;  // for swaymsg
};

}  // namespace

std::unique_ptr<CDisplay> NewSway() { return std::make_unique<CSway>(); }
