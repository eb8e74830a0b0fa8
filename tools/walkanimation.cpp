// Draws the ant's whole walk, from the empty field to the field it leaves
// when it walks off, as a run of pictures, stepping it with the program's own
// Step, and writes them as binary PPMs:
//
//   quorvel3_walkanimation DIR FRAMES
//
// DIR/frame-0000.ppm is the empty field, the last of the FRAMES pictures the
// field at the exit; the ones between are spread evenly over the steps. The
// colours are the tools' fixed ones (tools/picture.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/picture.h"

namespace {

// The first and the last picture at least; four digits in the file names.
constexpr long kFewestFrames = 2;
constexpr long kMostFrames = 10000;

long StepsToExit() {
    auto walk = StartWalk();
    return WalkToExit(walk->grid, walk->ant, kRule);
}

std::string FramePath(const std::string& dir, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04ld.ppm", frame);
    return dir + name;
}

}  // namespace

int main(int argc, char* argv[]) {
    char* end = nullptr;
    const long frames = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || frames < kFewestFrames || frames > kMostFrames) {
        std::fprintf(stderr, "usage: quorvel3_walkanimation DIR FRAMES (%ld to %ld)\n",
                     kFewestFrames, kMostFrames);
        return 2;
    }
    const std::string dir = argv[1];

    // A first walk finds the last step, so that the last picture falls on it.
    const long long total = StepsToExit();

    auto walk = StartWalk();
    long long steps = 0;
    for (long frame = 0; frame < frames; ++frame) {
        const long long due = total * frame / (frames - 1);
        for (; steps < due; ++steps) Step(walk->grid, walk->ant, kRule);
        if (!WritePpm(FramePath(dir, frame), kFieldWidth, kFieldHeight, FieldPixels(*walk)))
            return 1;
    }
    std::printf("%ld pictures of steps 0 to %lld; the ant left the field at (%d, %d)\n", frames,
                steps, walk->ant.x, walk->ant.y);
    return 0;
}
