// The walk, headless: the ant's steps on a grid, with no window.
#include "sim/turmite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// The first six steps from the centre, the same for any palette.
const StepCase kWorkedStart[] = {
    {320, 240, 0, kRight, 1, 321, 240}, {321, 240, 0, kDown, 1, 321, 241},
    {321, 241, 0, kLeft, 1, 320, 241},  {320, 241, 0, kUp, 1, 320, 240},
    {320, 240, 1, kLeft, 2, 319, 240},  {319, 240, 0, kUp, 1, 319, 239},
};

TEST(Turmite, WorkedStart) {
    auto field = std::make_unique<Field>();
    CAnt ant = {320, 240, kUp};
    int step = 0;
    for (const StepCase& c : kWorkedStart) {
        SCOPED_TRACE(testing::Message() << "step " << ++step);
        ASSERT_EQ(ant.x, c.x);
        ASSERT_EQ(ant.y, c.y);
        EXPECT_EQ(field->grid[c.x][c.y], c.old_state);

        const CChange change = Step(field->grid, ant, "RLR");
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
        {1, kUp, kLeft, 2, 9, 10},    // 'L'
        {2, kUp, kRight, 0, 11, 10},  // 'R', and the cell is back at 0
        {0, kLeft, kUp, 1, 10, 9},    // right turns wrap from 3 to 0
        {1, kUp, kLeft, 2, 9, 10},    // left turns wrap from 0 to 3
        {1, kRight, kUp, 2, 10, 9},  {2, kDown, kLeft, 0, 9, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", direction " << c.d_before);
        auto field = std::make_unique<Field>();
        field->grid[10][10] = c.state;
        CAnt ant = {10, 10, c.d_before};
        const CChange change = Step(field->grid, ant, "RLR");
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
        {0, 0, true},   {639, 479, true}, {320, 240, true}, {-1, 0, false},
        {0, -1, false}, {640, 0, false},  {0, 480, false},  {198, 480, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(OnField(CAnt{c.x, c.y, kUp}), c.on) << "(" << c.x << ", " << c.y << ")";
}

TEST(Turmite, LeavesAcrossTheBottomOnStep7173696AndThenNothingChanges) {
    const long kStepsToTheExit = 7173696;  // stated here, not taken from the header
    auto field = std::make_unique<Field>();
    CAnt ant = {320, 240, kUp};

    // The frame loop's rule: a step only while the ant is on the field.
    long steps = 0;
    bool touched_other_edge = false;
    CAnt before_last = ant;
    int last_old_state = -1;
    while (OnField(ant)) {
        before_last = ant;
        last_old_state = field->grid[ant.x][ant.y];
        Step(field->grid, ant, "RLR");
        ++steps;
        if (ant.x == 0 || ant.x == kFieldWidth - 1 || ant.y == 0) touched_other_edge = true;
    }
    EXPECT_EQ(steps, kStepsToTheExit);
    EXPECT_FALSE(touched_other_edge);
    EXPECT_EQ(before_last.x, 198);
    EXPECT_EQ(before_last.y, 479);
    EXPECT_EQ(before_last.d, kRight);
    EXPECT_EQ(last_old_state, 0);
    EXPECT_EQ(field->grid[198][479], 1);
    EXPECT_EQ(ant.x, 198);
    EXPECT_EQ(ant.y, 480);
    EXPECT_EQ(ant.d, kDown);

    // Frames after the exit take no step: neither the grid nor the ant change.
    auto at_exit = std::make_unique<Field>(*field);
    for (int frame = 0; frame < 100; ++frame)
        if (OnField(ant)) Step(field->grid, ant, "RLR");
    EXPECT_EQ(std::memcmp(at_exit->grid, field->grid, sizeof(CGrid)), 0);
    EXPECT_EQ(ant.x, 198);
    EXPECT_EQ(ant.y, 480);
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
