// Each guarded SDL call failing ends the process inside CSDL with one line on
// standard output and status 1, and nothing is torn down on the way out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "child.h"
#include "display/screen.h"
#include "fake_sdl.h"
#include "sdl/csdl.h"

namespace {

struct FatalCase {
    const char* function;                // the SDL call made to fail
    const char* where;                   // the name the message gives
    std::function<void(CScreen&)> road;  // a road through the screen that makes the call
};

void Open(CScreen& s) { s.Create("Quorvel 3", 640, 480); }
void OpenWithBuffer(CScreen& s) {
    Open(s);
    s.CreateBuffer();
}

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
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(Fatal, EachGuardedCallEndsTheProcessWithItsName) {
    for (const FatalCase& c : kFatalCases) {
        SCOPED_TRACE(c.function);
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
        EXPECT_TRUE(StartsWith(child.calls[child.calls.size() - 2], std::string(c.function) + "("));
        EXPECT_EQ(child.calls.back(), "SDL_GetError()");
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
            fake::Fail(f.function, "ignored");
            f.call();
        });
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(child.err, "");
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.calls, std::vector<std::string>{f.logged});
    }
}

TEST(Fatal, PollOnAnEmptyQueueReturnsZero) {
    fake::Reset();
    SDL_Event event;
    EXPECT_EQ(gSDL.PollEvent(&event), 0);
    fake::QueueEvent(SDL_KEYDOWN);
    EXPECT_NE(gSDL.PollEvent(&event), 0);
    EXPECT_EQ(event.type, Uint32(SDL_KEYDOWN));
    EXPECT_EQ(gSDL.PollEvent(&event), 0);
}

}  // namespace
