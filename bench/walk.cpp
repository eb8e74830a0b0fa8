/*
 * Times whole walks of the turmite, with no window or drawing, and reduces them to the median cost
 * of one step.
 */
#include "walk.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "median.h"
#include "sim/turmite.h"

namespace {

// On the heap: a grid is 1.2 MB.
struct CField {
    CGrid grid;
};

}  // namespace

CWalkTiming TimeWalks(int walks) {
    auto field = std::make_unique<CField>();
    CWalkTiming timing;
    std::vector<double> ns_per_step;
    // Walk 0 is the warm-up and isn't recorded: 5 walks mean six passes and five figures.
    for (int walk = 0; walk <= walks; ++walk) {
        // Each walk needs a blank grid to repeat the same path; clearing it stays outside the
        // timed span.
        std::memset(field->grid, 0, sizeof field->grid);
        CAnt ant = kStartAnt;
        const auto start = std::chrono::steady_clock::now();
        const long steps = WalkToExit(field->grid, ant, kRule);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        timing.steps = steps;
        if (walk > 0) ns_per_step.push_back(took.count() / double(steps));
    }
    timing.ns_per_step = Median(ns_per_step);
    return timing;
}
