// The whole program, main itself, against the stand-in: start-up, the walk
// to the ant's exit and well past it, then the quit and the teardown. Every
// frame's calls and every word of every picture it uploads are checked
// against a field stepped here, frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/screen.h"
#include "fake_sdl.h"
#include "sim/input.h"
#include "sim/turmite.h"

// The program's main, built into these tests under this name.
int quorvel3_main(int argc, char* argv[]);

namespace {

// The quit is queued for the last frame's poll, well past the exit.
constexpr long kFramesAfterExit = 1000;
constexpr long kLastFrame = kExitStep + kFramesAfterExit;

constexpr Uint32 kOpaqueBlack = 0xFF000000;
constexpr int kPixels = kFieldWidth * kFieldHeight;
constexpr int kExitX = 198;  // the cell the last step is taken on
constexpr int kExitY = kFieldHeight - 1;

// The frames whose whole picture is compared; every other frame's is checked
// at the one cell its step changed. Comparing 1.2 MB on each of 7 million
// frames would take minutes.
bool ComparedWhole(long frame) {
    return frame <= 8 || frame % 65536 == 0 || (kExitStep - 8 <= frame && frame <= kExitStep + 8) ||
           (frame > kExitStep && frame % 100 == 0) || frame == kLastFrame;
}

const char* Name(fake::FrameCall call) {
    switch (call) {
    case fake::FrameCall::kPollEvent: return "SDL_PollEvent";
    case fake::FrameCall::kUpdateTexture: return "SDL_UpdateTexture";
    case fake::FrameCall::kRenderCopy: return "SDL_RenderCopy";
    default: return "SDL_RenderPresent";
    }
}

std::string Hex(Uint32 word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(word));
    return text;
}

// Follows the run call by call. It keeps the field the pictures must show,
// the ant stepped here one step per frame while it is on the field, and the
// first fault of each kind it sees. On the heap: it holds a grid.
struct CWatch {
    CGrid grid = {};
    CAnt ant = kStartAnt;
    // State 0 is opaque black; states 1 and 2 take the run's random colours,
    // read from the picture of the first frame that paints each.
    Uint32 colour[kStates] = {kOpaqueBlack};
    bool known[kStates] = {true};
    std::vector<Uint32> expected = std::vector<Uint32>(kPixels, kOpaqueBlack);

    long frames = 0;
    int next = 0;  // the index in kOrder of the call due

    // The walk as stepped here.
    long exit_step = 0;  // the step after which the ant is off the field
    CChange exit_change = {};
    int exit_cell_before = -1;
    bool other_edge = false;  // the ant reached the left, right or top edge

    // What the program showed.
    std::string order_fault;
    std::string fault_to_exit;     // in a frame up to the exit's
    std::string fault_after_exit;  // in a frame after it
    Uint32 exit_cell = 0;          // the exit frame's word for the cell left

    void Call(fake::FrameCall call) {
        static const fake::FrameCall kOrder[] = {
            fake::FrameCall::kPollEvent, fake::FrameCall::kUpdateTexture,
            fake::FrameCall::kRenderCopy, fake::FrameCall::kRenderPresent};
        if (call != kOrder[next] && order_fault.empty())
            order_fault = "frame " + std::to_string(frames + (next == 0 ? 1 : 0)) + ": " +
                          Name(call) + " where " + Name(kOrder[next]) + " was due";
        next = (int(call) + 1) % 4;

        if (call == fake::FrameCall::kPollEvent && ++frames == kLastFrame)
            fake::QueueEvent(SDL_QUIT);
        if (call == fake::FrameCall::kUpdateTexture)
            Check(static_cast<const unsigned char*>(fake::UploadedPixels()));
    }

    // The picture of this frame, after this frame's step.
    void Check(const unsigned char* pixels) {
        std::string& fault = frames <= kExitStep ? fault_to_exit : fault_after_exit;
        if (OnField(ant)) {
            const int x = ant.x, y = ant.y;
            const int before = grid[x][y];
            const CChange change = Step(grid, ant, kRule);
            const int i = y * kFieldWidth + x;
            if (!known[change.state]) {
                colour[change.state] = Word(pixels, i);
                known[change.state] = true;
                if (colour[change.state] >> 24 != 0xFF && fault.empty())
                    fault = "frame " + std::to_string(frames) + ": state " +
                            std::to_string(change.state) + " drawn as " +
                            Hex(colour[change.state]) + ", which is not opaque";
            }
            expected[std::size_t(i)] = colour[change.state];
            if (Word(pixels, i) != expected[std::size_t(i)] && fault.empty())
                fault = Fault(pixels, i);
            if (ant.x == 0 || ant.x == kFieldWidth - 1 || ant.y == 0) other_edge = true;
            if (!OnField(ant)) {
                exit_step = frames;
                exit_change = change;
                exit_cell_before = before;
            }
        }
        if (frames == kExitStep) exit_cell = Word(pixels, kExitY * kFieldWidth + kExitX);
        if (ComparedWhole(frames) && fault.empty()) {
            int i = 0;
            while (i < kPixels && Word(pixels, i) == expected[std::size_t(i)]) ++i;
            if (i < kPixels) fault = Fault(pixels, i);
        }
    }

    // The pixel buffer holds BGRA32 pixels: blue, green, red, alpha bytes on
    // every machine, read here as the colour's 0xAARRGGBB word.
    static Uint32 Word(const unsigned char* pixels, int i) {
        const unsigned char* p = pixels + 4 * std::size_t(i);
        return Uint32(p[3]) << 24 | Uint32(p[2]) << 16 | Uint32(p[1]) << 8 | Uint32(p[0]);
    }

    std::string Fault(const unsigned char* pixels, int i) const {
        return "frame " + std::to_string(frames) + ": (" + std::to_string(i % kFieldWidth) + ", " +
               std::to_string(i / kFieldWidth) + ") is " + Hex(Word(pixels, i)) + ", not " +
               Hex(expected[std::size_t(i)]);
    }
};

TEST(Program, WalksToTheExitAndKeepsItsPictureUntilTheQuit) {
    fake::Reset();
    gScreen = CScreen();
    gInput = CInput();
    auto watch = std::make_unique<CWatch>();
    fake::HookFrameCalls([&watch](fake::FrameCall call) { watch->Call(call); });
    char name[] = "quorvel3";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(quorvel3_main(1, argv), 0);
    fake::HookFrameCalls(nullptr);

    // The walk, as stepped here: it leaves across the bottom edge on step
    // kExitStep, from (198, 479) in state 0, turning down, and it never
    // reaches another edge before.
    EXPECT_EQ(watch->exit_step, kExitStep);
    EXPECT_EQ(watch->exit_cell_before, 0);
    EXPECT_EQ(watch->exit_change.x, kExitX);
    EXPECT_EQ(watch->exit_change.y, kExitY);
    EXPECT_EQ(watch->exit_change.state, 1);
    EXPECT_EQ(watch->ant.x, kExitX);
    EXPECT_EQ(watch->ant.y, kFieldHeight);
    EXPECT_EQ(watch->ant.d, kDown);
    EXPECT_FALSE(watch->other_edge);

    // The program: one poll, upload, copy and present in every frame, until
    // the frame that takes the quit; in each picture exactly the field after
    // that frame's step, alpha and all, the exit frame's included; after the
    // exit, the same picture; then the teardown.
    EXPECT_EQ(watch->frames, kLastFrame);
    EXPECT_EQ(watch->next, 0) << "the last frame is not whole";
    EXPECT_EQ(watch->order_fault, "");
    EXPECT_EQ(watch->fault_to_exit, "");
    EXPECT_EQ(Hex(watch->exit_cell), Hex(watch->colour[1])) << "the cell the ant leaves";
    EXPECT_EQ(watch->fault_after_exit, "");
    const std::vector<std::string> kTeardown = {"SDL_DestroyTexture(texture)",
                                                "SDL_DestroyRenderer(renderer)",
                                                "SDL_DestroyWindow(window)", "SDL_Quit()"};
    ASSERT_GE(fake::Calls().size(), kTeardown.size());
    EXPECT_EQ(std::vector<std::string>(fake::Calls().end() - 4, fake::Calls().end()), kTeardown);
}

}  // namespace
