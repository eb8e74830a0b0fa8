#include "sim/turmite.h"

// Apart from Step's file, so that each step is the call the frame loop makes
// and the benchmark that times this walk times that call.
long WalkToExit(CGrid& grid, CAnt& ant, const char* rule) {
    long steps = 0;
    while (OnField(ant)) {
        Step(grid, ant, rule);
        ++steps;
    }
    return steps;
}
