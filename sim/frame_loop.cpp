#include "sim/frame_loop.h"

#include <cstring>

#include "display/screen.h"
#include "sim/input.h"
#include "sim/turmite.h"

void RunFrameLoop(const CColor* palette) {
    // Local on purpose: 1.2 MB of stack, which is why the Windows and web
    // builds reserve QUORVEL3_STACK (CMakeLists.txt), and why main makes
    // sure of it elsewhere before the loop runs (sim/stack.h).
    const char* const rule = kRule;
    CGrid grid;
    std::memset(grid, 0, sizeof grid);
    CAnt ant = kStartAnt;

    while (!gInput.QuitRequested()) {
        if (OnField(ant)) {
            const CChange change = Step(grid, ant, rule);
            gScreen.SetPixel(change.x, change.y, palette[change.state]);
        }
        gInput.Update();
        gScreen.Present();
    }
}
