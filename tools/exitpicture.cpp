// Draws the whole field as it stands when the ant walks off it, stepping it
// with the program's own Step, and writes the picture as a binary PPM in the
// tools' fixed colours (tools/picture.h):
//
//   quorvel3_exitpicture FILE.ppm
#include <cstdio>

#include "tools/picture.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel3_exitpicture FILE.ppm\n");
        return 2;
    }

    auto walk = StartWalk();
    const long steps = WalkToExit(walk->grid, walk->ant, kRule);

    if (!WritePpm(argv[1], kFieldWidth, kFieldHeight, FieldPixels(*walk))) return 1;
    std::printf("the ant left the field after %ld steps, at (%d, %d)\n", steps, walk->ant.x,
                walk->ant.y);
    return 0;
}
