/*
 * Checks colours by their component getters, their Word() and their bytes in memory, first over a
 * table of cases, then for two neighbouring pixels, then for how word and memory relate in either
 * byte order.
 */
#include "display/color.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ColorCase {
    CColor color;
    Uint8 red, green, blue, alpha;
    // Alpha is the top byte, then red, green, blue: 0x78123456 has alpha 0x78.
    Uint32 word;
};

// Without an alpha argument a colour is opaque, but a lone Uint32 brings its own: CColor() is
// opaque black, Uint32(0) transparent black.
const ColorCase kColors[] = {
    {CColor(), 0x00, 0x00, 0x00, 0xFF, 0xFF000000},
    {CColor(0x12, 0x34, 0x56), 0x12, 0x34, 0x56, 0xFF, 0xFF123456},
    {CColor(0x12, 0x34, 0x56, 0x78), 0x12, 0x34, 0x56, 0x78, 0x78123456},
    {CColor(0xFF, 0xFF, 0xFF, 0x00), 0xFF, 0xFF, 0xFF, 0x00, 0x00FFFFFF},
    {CColor(Uint32(0xAABBCCDD)), 0xBB, 0xCC, 0xDD, 0xAA, 0xAABBCCDD},
    {CColor(Uint32(0)), 0x00, 0x00, 0x00, 0x00, 0x00000000},
};

TEST(Color, ComponentsWordAndMemoryOrder) {
    for (const ColorCase& c : kColors) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
        EXPECT_EQ(c.color.Red(), c.red);
        EXPECT_EQ(c.color.Green(), c.green);
        EXPECT_EQ(c.color.Blue(), c.blue);
        EXPECT_EQ(c.color.Alpha(), c.alpha);
        EXPECT_EQ(c.color.Word(), c.word);

        // In memory: blue, green, red, alpha, the bytes of a BGRA32 pixel, on
        // every machine.
        unsigned char bytes[4];
        std::memcpy(bytes, &c.color, sizeof bytes);
        EXPECT_EQ(bytes[0], c.blue);
        EXPECT_EQ(bytes[1], c.green);
        EXPECT_EQ(bytes[2], c.red);
        EXPECT_EQ(bytes[3], c.alpha);
    }
}

TEST(Color, IsOnePixelWide) {
    EXPECT_EQ(sizeof(CColor), 4u);
    // Two neighbours show that no gap lies between pixels: the second starts at byte 4 with its
    // blue, 0x88.
    const CColor row[2] = {CColor(Uint32(0x11223344)), CColor(Uint32(0x55667788))};
    const unsigned char expected[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    unsigned char bytes[8];
    std::memcpy(bytes, row, sizeof bytes);
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

// The word is the pixel as a number, not the bytes read as one: on a
// big-endian machine the two differ.
TEST(Color, WordIsTheSameColourOnEveryMachine) {
    const CColor c(0x12, 0x34, 0x56, 0x78);
    Uint32 in_memory;
    std::memcpy(&in_memory, &c, sizeof in_memory);
    EXPECT_EQ(c.Word(), 0x78123456u);
    // The bytes are 56 34 12 78 either way: with the first as lowest they read 0x78123456, as
    // highest 0x56341278.
    EXPECT_EQ(in_memory, SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0x78123456u : 0x56341278u);
}

}  // namespace
