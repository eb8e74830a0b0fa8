// Quorvel 3: a three-state turmite walks the field from its centre, and
// every cell it changes is drawn at once, one cell per pixel.
#include "display/screen.h"
#include "sim/frame_loop.h"
#include "sim/palette.h"
#include "sim/stack.h"
#include "sim/turmite.h"

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;

    EnsureStack();
    gScreen.Create(kWindowTitle, kFieldWidth, kFieldHeight);
    gScreen.CreateBuffer();
    gScreen.Clear(CColor(0, 0, 0, 255));
    CColor* palette = MakePalette();

    RunFrameLoop(palette);

    delete[] palette;
    gScreen.Destroy();
    return 0;
}
