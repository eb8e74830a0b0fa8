// Quorvel 3: a three-state turmite walks the field from its centre, and
// every cell it changes is drawn at once, one cell per pixel.
#include <cstring>

#include "display/screen.h"
#include "sim/input.h"
#include "sim/palette.h"
#include "sim/turmite.h"

constexpr char kTitle[] = "Quorvel 3";

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;

    gScreen.Create(kTitle, kFieldWidth, kFieldHeight);
    gScreen.CreateBuffer();
    gScreen.Clear(CColor(0, 0, 0, 255));

    // Local on purpose: 1.2 MB of stack, which is why the Windows build
    // reserves 2 MiB.
    const char* const rule = kRule;
    CGrid grid;
    std::memset(grid, 0, sizeof grid);
    CColor* palette = MakePalette();
    CAnt ant = {kFieldWidth / 2, kFieldHeight / 2, kUp};

    // One step per frame while the ant is on the field; once it has left,
    // the last picture stays until the window is closed.
    while (!gInput.QuitRequested()) {
        if (OnField(ant)) {
            const CChange change = Step(grid, ant, rule);
            gScreen.SetPixel(change.x, change.y, palette[change.state]);
        }
        gInput.Update();
        gScreen.Present();
    }

    delete[] palette;
    gScreen.Destroy();
    return 0;
}
