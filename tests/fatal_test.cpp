// Each guarded SDL call failing ends the process inside CSDL with one line on
// standard output and status 1, and nothing is torn down on the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "child.h"
#include "display/screen.h"
#include "fake_sdl.h"
#include "sdl/csdl.h"
#include "sim/turmite.h"

namespace {

// One row is one child process: function is armed with fake::Fail, road runs until that call, and
// where is looked for in the message.
struct FatalCase {
    const char* function;                // the SDL call made to fail
    const char* where;                   // the name the message gives
    std::function<void(CScreen&)> road;  // a road through the screen that makes the call
};

// Create has to make the first three SDL calls of the table by itself, from SDL_Init to
// SDL_CreateRenderer.
void Open(CScreen& s) { s.Create(kWindowTitle, kFieldWidth, kFieldHeight); }
void OpenWithBuffer(CScreen& s) {
    Open(s);
    s.CreateBuffer();
}

// Rows may share a road, since the armed name alone decides where it stops: Clear must reach both
// SDL_SetRenderDrawColor and SDL_RenderClear, and Present both SDL_UpdateTexture and
// SDL_RenderCopy. Calls ahead of the armed one succeed.
const FatalCase kFatalCases[] = {
    {"SDL_Init", "CSDL::Init", Open},
    {"SDL_CreateWindow", "CSDL::CreateWindow", Open},
    {"SDL_CreateRenderer", "CSDL::CreateRenderer", Open},
    {"SDL_SetRenderDrawColor", "CSDL::SetRenderDrawColor",
     [](CScreen& s) {
         Open(s);
         s.Clear(CColor());
     }},
    {"SDL_RenderClear", "CSDL::RenderClear",
     [](CScreen& s) {
         Open(s);
         s.Clear(CColor());
     }},
    {"SDL_CreateTexture", "CSDL::CreateTexture", OpenWithBuffer},
    {"SDL_UpdateTexture", "CSDL::UpdateTexture",
     [](CScreen& s) {
         OpenWithBuffer(s);
         s.Present();
     }},
    {"SDL_RenderCopy", "CSDL::RenderCopy",
     [](CScreen& s) {
         OpenWithBuffer(s);
         s.Present();
     }},
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal, with no range error, because compare clips
    // the count to the text's length.
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(Fatal, EachGuardedCallEndsTheProcessWithItsName) {
    for (const FatalCase& c : kFatalCases) {
        SCOPED_TRACE(c.function);
        // The guarded call ends the process it runs in, so each row gets a child of its own, and
        // the failure is armed in there beside the road that uses it up.
        const ChildResult child = RunInChild([&] {
            fake::Fail(c.function, "something broke");
            CScreen screen;
            c.road(screen);
            screen.Destroy();  // not reached
        });

        EXPECT_EQ(child.out, std::string("Error in ") + c.where + " : something broke\n");
        EXPECT_EQ(child.err, "");
        EXPECT_EQ(child.status, 1);
        // The failing call is the last one made but for fetching its text.
        ASSERT_GE(child.calls.size(), 2u);
        // At least two entries keep the subtraction from wrapping below zero. The parenthesis
        // closes the name, so SDL_Init would not match SDL_InitSubSystem; the arguments are left
        // out because they differ by row.
        EXPECT_TRUE(StartsWith(child.calls[child.calls.size() - 2], std::string(c.function) + "("));
        EXPECT_EQ(child.calls.back(), "SDL_GetError()");
    }
}

// SDL falls back on a driver that shows nothing when no display answers:
// unless SDL_VIDEODRIVER names it, the start ends there, before any window.
TEST(Fatal, AnUnseenVideoDriverEndsTheStartUnlessAskedFor) {
    const char kLine[] = "Error in CSDL::Init : no display to show the window on: ";
    // The exact log line, with position and flags in hexadecimal and sizes in decimal, as the fake
    // writes them. A change to the position or flags has to be made here too, or the rows that
    // open a window fail.
    const std::string kCreateWindow = "SDL_CreateWindow(" + std::string(kWindowTitle) +
                                      ", 0x1FFF0000, 0x1FFF0000, " + std::to_string(kFieldWidth) +
                                      ", " + std::to_string(kFieldHeight) + ", 0x4)";
    // The rows pin down the rule. An empty display variable counts as unset. Names in
    // SDL_VIDEODRIVER are matched whole, so dummyx,xdummy does not ask for dummy, but without
    // regard to case, so x11,DUMMY does. Naming offscreen does not excuse dummy. The windows and
    // emscripten drivers pass with both display variables unset.
    struct {
        const char* driver;   // the one SDL started
        const char* asked;    // SDL_VIDEODRIVER, null for unset
        const char* display;  // DISPLAY, null for unset
        const char* wayland;  // WAYLAND_DISPLAY, null for unset
        const char* why;      // after kLine; null when the run goes on
    } const kCases[] = {
        {"offscreen", nullptr, nullptr, nullptr, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"dummy", nullptr, "", "", "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"offscreen", nullptr, ":77", nullptr,
         "could not connect to DISPLAY=:77, and WAYLAND_DISPLAY is unset"},
        {"offscreen", "", nullptr, "wayland-9",
         "could not connect to WAYLAND_DISPLAY=wayland-9, and DISPLAY is unset"},
        {"offscreen", "x11", ":77", "wayland-9",
         "could not connect to DISPLAY=:77 or WAYLAND_DISPLAY=wayland-9"},
        {"dummy", "offscreen", nullptr, nullptr, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"dummy", "dummyx,xdummy", nullptr, nullptr, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"offscreen", "offscreen", nullptr, nullptr, nullptr},
        {"dummy", "dummy", ":77", nullptr, nullptr},
        {"dummy", "x11,DUMMY", nullptr, nullptr, nullptr},
        {"x11", nullptr, ":0", nullptr, nullptr},
        {"wayland", nullptr, nullptr, "wayland-0", nullptr},
        {"windows", nullptr, nullptr, nullptr, nullptr},
        {"emscripten", nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.driver) +
                     ", SDL_VIDEODRIVER=" + (c.asked ? c.asked : "(unset)"));
        // The environment is changed in the child, so no row leaves its settings to the next.
        const ChildResult child = RunInChild([&] {
            const auto set = [](const char* name, const char* value) {
                // Null removes the variable and an empty string sets it to nothing: the rows need
                // both, and either way a value inherited from the shell cannot get through.
                if (value != nullptr)
                    setenv(name, value, 1);
                else
                    unsetenv(name);
            };
            set("SDL_VIDEODRIVER", c.asked);
            set("DISPLAY", c.display);
            set("WAYLAND_DISPLAY", c.wayland);
            fake::UseVideoDriver(c.driver);
            CScreen screen;
            Open(screen);
        });
        const bool made_window =
            std::find(child.calls.begin(), child.calls.end(), kCreateWindow) != child.calls.end();
        if (c.why != nullptr) {
            EXPECT_EQ(child.out, std::string(kLine) + c.why + "\n");
            EXPECT_EQ(child.status, 1);
            EXPECT_FALSE(made_window);
        } else {
            EXPECT_EQ(child.out, "");
            EXPECT_EQ(child.status, 0);
            EXPECT_TRUE(made_window);
        }
        EXPECT_EQ(child.err, "");
    }
}

TEST(Fatal, UntestedCallsForwardUnchangedAndReportNothing) {
    struct {
        const char* function;
        std::function<void()> call;
        const char* logged;
    } const kForwards[] = {
        {"SDL_RenderPresent", [] { gSDL.RenderPresent(fake::kRenderer); },
         "SDL_RenderPresent(renderer)"},
        {"SDL_PollEvent",
         [] {
             SDL_Event e;
             gSDL.PollEvent(&e);
         },
         "SDL_PollEvent(event)"},
        {"SDL_Delay", [] { gSDL.Delay(1234); }, "SDL_Delay(1234)"},
        {"SDL_DestroyTexture", [] { gSDL.DestroyTexture(fake::kTexture); },
         "SDL_DestroyTexture(texture)"},
        {"SDL_DestroyRenderer", [] { gSDL.DestroyRenderer(fake::kRenderer); },
         "SDL_DestroyRenderer(renderer)"},
        {"SDL_DestroyWindow", [] { gSDL.DestroyWindow(fake::kWindow); },
         "SDL_DestroyWindow(window)"},
        {"SDL_Quit", [] { gSDL.Quit(); }, "SDL_Quit()"},
    };
    for (const auto& f : kForwards) {
        SCOPED_TRACE(f.function);
        const ChildResult child = RunInChild([&] {
            // The fake uses up this failure without changing what the call returns, so the checks
            // below look at output, status and log.
            fake::Fail(f.function, "ignored");
            f.call();
        });
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(child.err, "");
        EXPECT_EQ(child.status, 0);
        // The log must hold this one line, so a second call or a fetch of SDL_GetError would show.
        EXPECT_EQ(child.calls, std::vector<std::string>{f.logged});
    }
}

TEST(Fatal, PollOnAnEmptyQueueReturnsZero) {
    // Runs in the test process itself, as no call here ends it, so events left by earlier tests
    // are cleared first.
    fake::Reset();
    SDL_Event event;
    EXPECT_EQ(gSDL.PollEvent(&event), 0);
    fake::QueueEvent(SDL_KEYDOWN);
    EXPECT_NE(gSDL.PollEvent(&event), 0);
    EXPECT_EQ(event.type, Uint32(SDL_KEYDOWN));
    // Zero again shows that the call before took the event off the queue.
    EXPECT_EQ(gSDL.PollEvent(&event), 0);
}

}  // namespace
