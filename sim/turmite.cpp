/*
 * Moves the ant one step, changing the grid and the ant in place.
 */
#include "sim/turmite.h"

CChange Step(CGrid& grid, CAnt& ant, const char* rule) {
    std::int32_t& cell = grid[ant.x][ant.y];
    // Adding 3 modulo 4 turns left without going negative: 0 becomes 3.
    ant.d = (ant.d + (rule[cell] == 'R' ? 1 : 3)) % 4;
    cell = (cell + 1) % kStates;
    const CChange change = {ant.x, ant.y, cell};
    switch (ant.d) {
    case kUp: --ant.y; break;
    case kRight: ++ant.x; break;
    case kDown: ++ant.y; break;
    default: --ant.x; break;
    }
    return change;
}
