// The walk, headless: the ant's steps on a grid, with no window.
#include "sim/turmite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "sim/palette.h"

namespace {

// Zeroed on creation, and on the heap: a grid is 1.2 MB.
struct Field {
    CGrid grid;
};

struct StepCase {
    int x, y;       // where the step is taken
    int old_state;  // the cell's state before it
    int d;          // the direction after the turn
    int new_state;
    int next_x, next_y;
};

// The centre of the field, where every walk starts.
constexpr int kX = kFieldWidth / 2;
constexpr int kY = kFieldHeight / 2;

// The first six steps from the centre, the same for any palette.
const StepCase kWorkedStart[] = {
    {kX, kY, 0, kRight, 1, kX + 1, kY},        {kX + 1, kY, 0, kDown, 1, kX + 1, kY + 1},
    {kX + 1, kY + 1, 0, kLeft, 1, kX, kY + 1}, {kX, kY + 1, 0, kUp, 1, kX, kY},
    {kX, kY, 1, kLeft, 2, kX - 1, kY},         {kX - 1, kY, 0, kUp, 1, kX - 1, kY - 1},
};

TEST(Turmite, WorkedStart) {
    auto field = std::make_unique<Field>();
    CAnt ant = kStartAnt;
    int step = 0;
    for (const StepCase& c : kWorkedStart) {
        SCOPED_TRACE(testing::Message() << "step " << ++step);
        ASSERT_EQ(ant.x, c.x);
        ASSERT_EQ(ant.y, c.y);
        EXPECT_EQ(field->grid[c.x][c.y], c.old_state);

        const CChange change = Step(field->grid, ant, kRule);
        EXPECT_EQ(change.x, c.x);
        EXPECT_EQ(change.y, c.y);
        EXPECT_EQ(change.state, c.new_state);
        EXPECT_EQ(field->grid[c.x][c.y], c.new_state);
        EXPECT_EQ(ant.d, c.d);
        EXPECT_EQ(ant.x, c.next_x);
        EXPECT_EQ(ant.y, c.next_y);
    }
}

TEST(Turmite, TurnsByTheRuleAndStatesWrapToBlack) {
    struct {
        int state, d_before, d_after, new_state, next_x, next_y;
    } const kCases[] = {
        {0, kUp, kRight, 1, 11, 10},  // 'R'
        {1, kUp, kLeft, 2, 9, 10},    // 'L', and left turns wrap from 0 to 3
        {2, kUp, kRight, 0, 11, 10},  // 'R', and the cell is back at 0
        {0, kLeft, kUp, 1, 10, 9},    // right turns wrap from 3 to 0
        {1, kRight, kUp, 2, 10, 9},  {2, kDown, kLeft, 0, 9, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", direction " << c.d_before);
        auto field = std::make_unique<Field>();
        field->grid[10][10] = c.state;
        CAnt ant = {10, 10, c.d_before};
        const CChange change = Step(field->grid, ant, kRule);
        EXPECT_EQ(ant.d, c.d_after);
        EXPECT_EQ(change.state, c.new_state);
        EXPECT_EQ(field->grid[10][10], c.new_state);
        EXPECT_EQ(ant.x, c.next_x);
        EXPECT_EQ(ant.y, c.next_y);
    }
    // State 0 is painted with palette entry 0, the black of an unvisited cell.
    CColor* palette = MakePalette();
    EXPECT_EQ(palette[0].Word(), 0xFF000000u);
    delete[] palette;
}

TEST(Turmite, OnlyTheFieldCounts) {
    struct {
        int x, y;
        bool on;
    } const kCases[] = {
        {0, 0, true},
        {kFieldWidth - 1, kFieldHeight - 1, true},
        {kX, kY, true},
        {-1, 0, false},
        {0, -1, false},
        {kFieldWidth, 0, false},
        {0, kFieldHeight, false},
        {198, kFieldHeight, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(OnField(CAnt{c.x, c.y, kUp}), c.on) << "(" << c.x << ", " << c.y << ")";
}

TEST(Turmite, WalkToExitStepsUntilTheAntIsOff) {
    struct {
        const char* name;
        CAnt ant;
        int state;  // of the ant's cell, if it is on the field
        long steps;
        CAnt after;
    } const kCases[] = {
        {"already off", {198, kFieldHeight, kDown}, 0, 0, {198, kFieldHeight, kDown}},
        {"off at the first step", {0, 10, kUp}, 1, 1, {-1, 10, kLeft}},
        {"from the start", kStartAnt, 0, kExitStep, {198, kFieldHeight, kDown}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto field = std::make_unique<Field>();
        CAnt ant = c.ant;
        if (OnField(ant)) field->grid[ant.x][ant.y] = c.state;
        EXPECT_EQ(WalkToExit(field->grid, ant, kRule), c.steps);
        EXPECT_EQ(ant.x, c.after.x);
        EXPECT_EQ(ant.y, c.after.y);
        EXPECT_EQ(ant.d, c.after.d);
    }
}

TEST(Palette, SeededWithTheTimeThreeDrawsPerColour) {
    const std::time_t before = std::time(nullptr);
    CColor* palette = MakePalette();
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(palette[0].Word(), 0xFF000000u);
    bool matched = false;
    for (std::time_t seed = before; seed <= after && !matched; ++seed) {
        std::srand(unsigned(seed));
        matched = true;
        for (int state = 1; state < kStates; ++state) {
            const int blue = std::rand() & 0xFF;
            const int green = std::rand() & 0xFF;
            const int red = std::rand() & 0xFF;
            const CColor expected(Uint8(red), Uint8(green), Uint8(blue), 255);
            matched = matched && palette[state].Word() == expected.Word();
        }
    }
    EXPECT_TRUE(matched) << "entries 1 and 2 are not the draws after srand(time(NULL))";
    delete[] palette;
}

}  // namespace
