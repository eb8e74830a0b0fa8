// The exact-field check, on pictures drawn here with the program's own Step:
// right ones, nearly right ones, and those of frame loops gone wrong.
#include "field_match.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "sim/turmite.h"

namespace {

const std::uint32_t kBlack = 0x000000;
const std::uint32_t kAmber = 0xFFB000;
const std::uint32_t kSky = 0x00A0FF;

struct Field {
    CGrid grid;
};

// How a frame loop paints; only the first is the program's.
enum class Loop {
    kRight,             // one step per frame, the cell left in its new state's colour
    kAllInColour1,      // every cell painted with palette[1]
    kTwoStepsPerFrame,  // two steps, then the present
    kCellMovedTo,       // the cell the ant moves to painted, not the one it left
};

struct Picture {
    int width = kFieldWidth;
    int height = kFieldHeight;
    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(std::size_t(kFieldWidth) * kFieldHeight, kBlack);
    std::uint32_t& At(int x, int y) { return pixels[std::size_t(y) * kFieldWidth + x]; }
};

// The window after `frames` frames of `loop`, states 1 and 2 in c1 and c2.
Picture Frames(long frames, std::uint32_t c1, std::uint32_t c2, Loop loop = Loop::kRight) {
    const std::uint32_t palette[kStates] = {kBlack, c1, c2};
    const int steps_per_frame = loop == Loop::kTwoStepsPerFrame ? 2 : 1;
    auto field = std::make_unique<Field>();
    CAnt ant = kStartAnt;
    Picture picture;
    for (long frame = 0; frame < frames; ++frame)
        for (int i = 0; i < steps_per_frame && OnField(ant); ++i) {
            const CChange change = Step(field->grid, ant, kRule);
            if (loop == Loop::kAllInColour1)
                picture.At(change.x, change.y) = palette[1];
            else if (loop == Loop::kCellMovedTo && OnField(ant))
                picture.At(ant.x, ant.y) = palette[change.state];
            else if (loop != Loop::kCellMovedTo)
                picture.At(change.x, change.y) = palette[change.state];
        }
    return picture;
}

TEST(FieldMatch, FindsTheStepOfTheRightPicture) {
    const struct {
        const char* name;
        long frames;
        std::uint32_t c1, c2;
        long step;
    } kCases[] = {
        {"before the first step", 0, kAmber, kSky, 0},
        {"after the first step", 1, kAmber, kSky, 1},
        {"after 5,000 steps", 5000, kAmber, kSky, 5000},
        {"the colours the other way round", 5000, kSky, kAmber, 5000},
        // Step 5 turns the centre from 1 to 2: the same colour, as after step 4.
        {"both colours the same", 5, kAmber, kAmber, 4},
        {"state 1 black", 5000, kBlack, kSky, 5000},
        // Not 5000, which turns a cell from 2 to 0: black to black here.
        {"state 2 black", 5001, kAmber, kBlack, 5001},
        {"at the exit", kExitStep, kAmber, kSky, kExitStep},
        {"100 frames after the exit", kExitStep + 100, kAmber, kSky, kExitStep},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Frames(c.frames, c.c1, c.c2);
        const CFieldMatch match = MatchField(picture.width, picture.height, picture.pixels);
        EXPECT_EQ(match.step, c.step) << match.reason;
    }
}

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

TEST(FieldMatch, TellsWhyAWrongPictureIsNoStep) {
    const std::string kNoStep = "no step of the " + std::to_string(kExitStep) + "-step walk";
    const struct {
        const char* name;
        Picture picture;
        std::string reason;  // a part of it
    } kCases[] = {
        {"one cell of the pattern in the other colour",
         [] {
             Picture p = Frames(5000, kAmber, kSky);
             std::uint32_t& centre = p.At(kStartAnt.x, kStartAnt.y);
             centre = centre == kAmber ? kSky : kAmber;
             return p;
         }(),
         "with 1 cells wrong"},
        {"a stray pixel in a corner",
         [] {
             Picture p = Frames(5000, kAmber, kSky);
             p.At(0, 0) = kSky;
             return p;
         }(),
         "with 1 cells wrong"},
        {"a third colour",
         [] {
             Picture p = Frames(5000, kAmber, kSky);
             p.At(0, 0) = 0x123456;
             return p;
         }(),
         "3 colours besides black"},
        {"half the size",
         [] {
             Picture p;
             p.width = kFieldWidth / 2, p.height = kFieldHeight / 2;
             p.pixels.resize(std::size_t(p.width) * p.height);
             return p;
         }(),
         Size(kFieldWidth / 2, kFieldHeight / 2) + ", not " + Size(kFieldWidth, kFieldHeight)},
        {"every cell painted with palette[1]", Frames(5000, kAmber, kSky, Loop::kAllInColour1),
         kNoStep},
        {"the cell moved to painted", Frames(5000, kAmber, kSky, Loop::kCellMovedTo), kNoStep},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CFieldMatch match = MatchField(c.picture.width, c.picture.height, c.picture.pixels);
        EXPECT_EQ(match.step, -1);
        EXPECT_NE(match.reason.find(c.reason), std::string::npos) << match.reason;
    }
}

// A picture alone cannot show how many frames it took: two steps a frame
// look like the right loop at twice the frame count. The window test ties
// the step to the frames presented.
TEST(FieldMatch, TwoStepsAFrameMatchTwiceTheFrames) {
    const Picture picture = Frames(2500, kAmber, kSky, Loop::kTwoStepsPerFrame);
    EXPECT_EQ(MatchField(picture.width, picture.height, picture.pixels).step, 5000);
}

// Given colours, the picture must show them for the states they belong to:
// a palette read in the wrong byte order, or the colours swapped, is no step.
TEST(FieldMatch, GivenColoursMustBeTheOnesShown) {
    const std::uint32_t kColour1 = 0x302010, kColour2 = 0x605040;
    const struct {
        const char* name;
        std::uint32_t shown1, shown2;
        long step;
        std::string reason;  // a part of it, when there is no step
    } kCases[] = {
        {"the colours given", kColour1, kColour2, 5000, ""},
        {"blue and alpha lost to the byte order", 0x302000, 0x605000, -1,
         "shows #302000, #605000, where states 1 and 2 are #302010 and #605040"},
        {"one colour of the two wrong", kColour1, 0x605041, -1, "shows #605041, where"},
        {"the colours swapped", kColour2, kColour1, -1,
         "cells wrong (states 1 and 2 as #302010 and #605040)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Frames(5000, c.shown1, c.shown2);
        const CFieldMatch match =
            MatchFieldInColours(picture.width, picture.height, picture.pixels, kColour1, kColour2);
        EXPECT_EQ(match.step, c.step) << match.reason;
        EXPECT_NE(match.reason.find(c.reason), std::string::npos) << match.reason;
    }
}

TEST(FieldMatch, ReadsBinaryPpm) {
    const std::string kPixels("\x01\x02\x03\xff\x00\x80", 6);
    const struct {
        const char* name;
        std::string file;
        bool ok;
        std::string error;  // a part of it
    } kCases[] = {
        {"plain", "P6\n2 1\n255\n" + kPixels, true, ""},
        {"comments and spaces", "P6 # by hand\n 2\t1\n# max\n255 " + kPixels, true, ""},
        {"text PPM", "P3\n2 1\n255\n1 2 3 255 0 128\n", false, "P6"},
        {"16 bits a sample", "P6\n2 1\n65535\n" + kPixels + kPixels, false, "maxval is 65535"},
        {"header cut short", "P6\n2", false, "cut short"},
        {"pixels cut short", "P6\n2 1\n255\n" + kPixels.substr(0, 5), false, "5 bytes of pixels"},
        {"no width", "P6\n0 1\n255\n", false, "0x1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.file);
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        std::string error;
        ASSERT_EQ(ReadPpm(in, &width, &height, &pixels, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
        EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0x010203, 0xFF0080}));
    }
}

}  // namespace
