#pragma once

// The turmite's walk without a window: the program's own Step on a grid,
// from the centre until the ant leaves the field.

struct CWalkTiming {
    long long steps = 0;     // to the exit, the same on every walk
    double ns_per_step = 0;  // the median over the timed walks
};

// One untimed walk to warm up, then `walks` timed ones.
CWalkTiming TimeWalks(int walks);
