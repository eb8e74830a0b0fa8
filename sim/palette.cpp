#include "sim/palette.h"

#include <cstdlib>
#include <ctime>

#include "sim/turmite.h"

CColor* MakePalette() {
    std::srand(unsigned(std::time(nullptr)));
    CColor* palette = new CColor[kStates];
    palette[0] = CColor(0, 0, 0, 255);
    for (int state = 1; state < kStates; ++state) {
        // Three draws, in this order, each cut to its low byte.
        const auto blue = Uint8(std::rand());
        const auto green = Uint8(std::rand());
        const auto red = Uint8(std::rand());
        palette[state] = CColor(red, green, blue, 255);
    }
    return palette;
}
