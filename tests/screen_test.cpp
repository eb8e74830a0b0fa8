// CScreen's SDL calls, in order and with their arguments, against the
// recording stand-in.
#include "display/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_sdl.h"
#include "sim/turmite.h"

namespace {

using Calls = std::vector<std::string>;

const std::string kSize = std::to_string(kFieldWidth) + ", " + std::to_string(kFieldHeight);
const Calls kCreate = {
    "SDL_Init(0x20)",
    "SDL_GetCurrentVideoDriver()",
    "SDL_CreateWindow(" + std::string(kWindowTitle) + ", 0x1FFF0000, 0x1FFF0000, " + kSize +
        ", 0x4)",
    // The window's one size made known to the window system as its limits.
    "SDL_SetWindowMinimumSize(window, " + kSize + ")",
    "SDL_SetWindowMaximumSize(window, " + kSize + ")",
    "SDL_CreateRenderer(window, -1, 0x2)",
    "SDL_GetRendererInfo(renderer)",
};
// The texture holds CColor's bytes as they lie: blue, green, red, alpha, which
// is ARGB8888 (0x16362004) read as a little-endian word and BGRA8888
// (0x16862004) read as a big-endian one.
const Calls kCreateBuffer = {std::string("SDL_CreateTexture(renderer, ") +
                             (SDL_BYTEORDER == SDL_LIL_ENDIAN ? "0x16362004" : "0x16862004") +
                             ", 0, " + kSize + ")"};
// A row of the buffer: four bytes a pixel.
const std::string kPitch = std::to_string(kFieldWidth * 4);

// One action on a freshly created screen. `expected` holds just the calls `act` adds, since the
// test puts the set-up calls in front of it.
struct ScreenCase {
    const char* name;
    bool buffer;
    std::function<void(CScreen&)> act;
    Calls expected;  // after Create, and CreateBuffer with the buffer
};

// The colour cases fix the order of the components: the word 0x80FF0001 has alpha 0x80 in its top
// byte, then red 0xFF, green 0x00 and blue 0x01, while SDL takes red first and alpha last. An
// empty list means the action must add no call at all.
const ScreenCase kScreenCases[] = {
    {"Clear without buffer draws with the word's components",
     false,
     [](CScreen& s) { s.Clear(CColor(0x12, 0x34, 0x56, 0xFF)); },
     {"SDL_SetRenderDrawColor(renderer, 0x12, 0x34, 0x56, 0xFF)", "SDL_RenderClear(renderer)"}},
    {"Clear without buffer, from a word",
     false,
     [](CScreen& s) { s.Clear(CColor(Uint32(0x80FF0001))); },
     {"SDL_SetRenderDrawColor(renderer, 0xFF, 0x0, 0x1, 0x80)", "SDL_RenderClear(renderer)"}},
    {"Clear with buffer calls nothing", true, [](CScreen& s) { s.Clear(CColor(1, 2, 3)); }, {}},
    {"Present without buffer only presents",
     false,
     [](CScreen& s) { s.Present(); },
     {"SDL_RenderPresent(renderer)"}},
    {"Present with buffer uploads all, copies all, presents",
     true,
     [](CScreen& s) { s.Present(); },
     {"SDL_UpdateTexture(texture, null, pixels, " + kPitch + ")",
      "SDL_RenderCopy(renderer, texture, null, null)", "SDL_RenderPresent(renderer)"}},
    {"Destroy without buffer",
     false,
     [](CScreen& s) { s.Destroy(); },
     {"SDL_DestroyRenderer(renderer)", "SDL_DestroyWindow(window)", "SDL_Quit()"}},
    {"Destroy with buffer",
     true,
     [](CScreen& s) { s.Destroy(); },
     {"SDL_DestroyTexture(texture)", "SDL_DestroyRenderer(renderer)", "SDL_DestroyWindow(window)",
      "SDL_Quit()"}},
};

TEST(Screen, CallsSDLInOrder) {
    for (const ScreenCase& c : kScreenCases) {
        SCOPED_TRACE(c.name);
        // The record outlives a case, so without this the calls of earlier cases would stand in
        // front of this one's.
        fake::Reset();
        CScreen screen;
        screen.Create(kWindowTitle, kFieldWidth, kFieldHeight);
        if (c.buffer) screen.CreateBuffer();
        c.act(screen);

        // The whole record is compared, so an extra, missing or reordered call fails the case, in
        // the set-up as well as in the action.
        Calls expected = kCreate;
        if (c.buffer) expected.insert(expected.end(), kCreateBuffer.begin(), kCreateBuffer.end());
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(fake::Calls(), expected);

        // A case that has not destroyed the screen itself (Destroy ends with
        // SDL_Quit) frees its buffer here.
        if (fake::Calls().back() != "SDL_Quit()") screen.Destroy();
    }
}

class ScreenBuffer : public testing::Test {
protected:
    // Create comes first because the texture of CreateBuffer is made on the renderer that Create
    // sets up.
    void SetUp() override {
        fake::Reset();
        screen.Create(kWindowTitle, kFieldWidth, kFieldHeight);
        screen.CreateBuffer();
    }
    void TearDown() override { screen.Destroy(); }

    // Every pixel of the buffer holds `word`.
    bool AllPixelsAre(Uint32 word) const {
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x)
                if (screen.GetPixel(x, y).Word() != word) return false;
        return true;
    }

    CScreen screen;
};

// The third colour has alpha 0x7F, which shows that Clear stores the word as given, with no
// blending and no forcing to opaque.
TEST_F(ScreenBuffer, StartsTransparentBlackAndClearsToTheColour) {
    EXPECT_TRUE(AllPixelsAre(0x00000000));
    screen.Clear(CColor(0, 0, 0, 255));
    EXPECT_TRUE(AllPixelsAre(0xFF000000));
    screen.Clear(CColor(Uint32(0x7F102030)));
    EXPECT_TRUE(AllPixelsAre(0x7F102030));
}

TEST_F(ScreenBuffer, PixelsLieRowByRowAndPresentUploadsThem) {
    constexpr int kLastX = kFieldWidth - 1, kLastY = kFieldHeight - 1;
    // The index is y * kFieldWidth + x, so (3, 1) lies at kFieldWidth + 3. The corners and the
    // start of the second row would expose swapped axes or a row length that is off by one.
    struct {
        int x, y, index;
    } const kPixels[] = {{0, 0, 0},
                         {kLastX, 0, kLastX},
                         {0, 1, kFieldWidth},
                         {3, 1, kFieldWidth + 3},
                         {kLastX, kLastY, kFieldWidth * kFieldHeight - 1}};

    screen.Clear(CColor(0, 0, 0, 255));
    // The cast makes the product a std::size_t before it is used as a length.
    std::vector<Uint32> expected(std::size_t(kFieldWidth) * kFieldHeight, 0xFF000000);
    for (const auto& p : kPixels) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        EXPECT_EQ(screen.Index(p.x, p.y), p.index);
        // The index plus one gives each pixel tried its own colour, none equal to the black
        // background: (0, 0) gets 0xFF000001. A pixel written to the wrong place therefore shows.
        const CColor c(Uint32(0xFF000000 | Uint32(p.index + 1)));
        screen.SetPixel(p.x, p.y, c);
        EXPECT_EQ(screen.GetPixel(p.x, p.y).Word(), c.Word());
        expected[std::size_t(p.index)] = c.Word();
    }

    screen.Present();
    const auto* uploaded = static_cast<const CColor*>(fake::UploadedPixels());
    // An assertion that ends the test, because the loop below reads through the pointer.
    ASSERT_NE(uploaded, nullptr);
    std::vector<Uint32> words(std::size_t(kFieldWidth) * kFieldHeight);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = uploaded[i].Word();
    // Comparing the full field also catches a SetPixel that touches a neighbour.
    EXPECT_EQ(words, expected);
}

// Half a page past a page boundary, where SDL's renderers copy the buffer
// fastest (display/screen.cpp says why).
TEST_F(ScreenBuffer, UploadsFromHalfAPagePastAPageBoundary) {
    screen.Present();
    const auto address = reinterpret_cast<std::uintptr_t>(fake::UploadedPixels());
    // An address such as 0x12800 passes: it is 0x800, or 2048, bytes past the boundary at 0x12000.
    EXPECT_EQ(address % 4096, 2048u);
}

}  // namespace
