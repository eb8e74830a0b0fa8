#pragma once

#include <cstdint>

// The window the walk is shown in, and the field the ant walks, one cell per
// pixel.
constexpr char kWindowTitle[] = "Quorvel 3";
constexpr int kFieldWidth = 640;
constexpr int kFieldHeight = 480;

// One state per character of the rule "RLR": 'R' turns right, anything else left.
constexpr char kRule[] = "RLR";
constexpr int kStates = sizeof kRule - 1;
static_assert(kStates == 3, "the rule has three states");

// The walk is the same on every run: its step number kExitStep is the one
// that takes the ant off the field, across the bottom edge. Nothing in the
// program needs it; the page and the tools that tell how far the walk is do.
constexpr long kExitStep = 7173696;

// Indexed [x][y]: the cells of one column lie next to each other.
using CGrid = std::int32_t[kFieldWidth][kFieldHeight];

// Directions run clockwise from 0, up.
enum : int { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

struct CAnt {
    std::int32_t x;
    std::int32_t y;
    int d;
};

// Where every walk starts, on a grid of zeros: the centre, facing up.
constexpr CAnt kStartAnt = {kFieldWidth / 2, kFieldHeight / 2, kUp};

// The cell a step changed and the state it now holds.
struct CChange {
    int x;
    int y;
    int state;
};

inline bool OnField(const CAnt& ant) {
    return 0 <= ant.x && ant.x < kFieldWidth && 0 <= ant.y && ant.y < kFieldHeight;
}

// One step of an ant that is on the field: turn by the rule for the cell's
// state, advance the cell, move one cell on. There is no wrap-around: the
// ant may step off the field, and the caller stops stepping it then.
CChange Step(CGrid& grid, CAnt& ant, const char* rule);

// Steps the ant until it is off the field and returns the number of steps
// taken: kExitStep for a walk from the start.
long WalkToExit(CGrid& grid, CAnt& ant, const char* rule);
