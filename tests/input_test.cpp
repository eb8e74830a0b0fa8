/*
 * Runs CInput against the recording SDL: event types are queued, Update is called a known number
 * of times, and the quit flag and the call log are read back. The tests in one process share the
 * fake's queue and log, so each begins with Reset.
 */
#include "sim/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_sdl.h"

namespace {

TEST(Input, TakesOneEventPerUpdateAndOnlyQuitSetsTheFlag) {
    struct {
        const char* name;
        std::vector<Uint32> queued;
        int updates_to_quit;  // 0: never
    } const kCases[] = {
        {"empty queue", {}, 0},
        {"quit first", {SDL_QUIT}, 1},
        {"other events only", {SDL_KEYDOWN, SDL_MOUSEMOTION, SDL_WINDOWEVENT}, 0},
        {"three ahead of quit", {SDL_KEYDOWN, SDL_MOUSEMOTION, SDL_WINDOWEVENT, SDL_QUIT}, 4},
        {"events behind quit", {SDL_QUIT, SDL_KEYDOWN}, 1},
        {"app terminating is not quit", {SDL_APP_TERMINATING, SDL_QUIT + 1}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        for (Uint32 type : c.queued) fake::QueueEvent(type);

        CInput input;
        EXPECT_FALSE(input.QuitRequested());
        int quit_at = 0;
        // Two updates more than events, so the empty queue is polled as well and the flag is seen
        // to outlast the quit: four events give six updates.
        const int updates = int(c.queued.size()) + 2;
        for (int update = 1; update <= updates; ++update) {
            input.Update();
            if (quit_at == 0 && input.QuitRequested()) quit_at = update;
        }
        EXPECT_EQ(quit_at, c.updates_to_quit);
        EXPECT_EQ(input.QuitRequested(), c.updates_to_quit != 0);  // and it stays set
        // One poll per update, on an empty queue too; an Update that drained the queue would log
        // more.
        EXPECT_EQ(fake::Calls(),
                  std::vector<std::string>(std::size_t(updates), "SDL_PollEvent(event)"));
    }
}

TEST(Input, QuitBehindManyEventsIsTakenByTheNextUpdate) {
    const int kAhead = 50000;
    fake::Reset();
    for (int i = 0; i < kAhead; ++i) fake::QueueEvent(SDL_MOUSEMOTION);
    fake::QueueEvent(SDL_QUIT);

    CInput input;
    // Uses up just the motion events, leaving the quit at the front.
    for (int i = 0; i < kAhead; ++i) input.Update();
    EXPECT_FALSE(input.QuitRequested());
    input.Update();
    EXPECT_TRUE(input.QuitRequested());
}

TEST(Input, DelayForwardsTheCount) {
    fake::Reset();
    CInput input;
    // The largest Uint32. The fake only logs it, so nothing waits.
    input.Delay(0xFFFFFFFF);
    EXPECT_EQ(fake::Calls(), std::vector<std::string>{"SDL_Delay(4294967295)"});
    EXPECT_FALSE(input.QuitRequested());
}

}  // namespace
