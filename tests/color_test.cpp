#include "display/color.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ColorCase {
    CColor color;
    Uint8 red, green, blue, alpha;
    Uint32 word;
};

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

        // In memory: blue, green, red, alpha, the bytes of an ARGB8888 pixel.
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
    const CColor row[2] = {CColor(Uint32(0x11223344)), CColor(Uint32(0x55667788))};
    Uint32 words[2];
    std::memcpy(words, row, sizeof words);
    EXPECT_EQ(words[0], 0x11223344u);
    EXPECT_EQ(words[1], 0x55667788u);
}

}  // namespace
