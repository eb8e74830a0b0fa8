// Draws the whole field as it stands when the ant walks off it, stepping it
// with the program's own Step, and writes the picture as a binary PPM:
//
//   quorvel3_exitpicture FILE.ppm
//
// The colours are fixed here, where the program draws two of them at random
// on every run: state 0 black, 1 amber, 2 sky blue.
#include <cstdio>
#include <cstring>
#include <memory>

#include "sim/turmite.h"

namespace {

struct CRgb {
    unsigned char r, g, b;
};

const CRgb kPalette[kStates] = {{0, 0, 0}, {255, 176, 0}, {0, 160, 255}};

// On the heap: a grid is 1.2 MB.
struct CField {
    CGrid grid;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel3_exitpicture FILE.ppm\n");
        return 2;
    }

    auto field = std::make_unique<CField>();
    std::memset(field->grid, 0, sizeof field->grid);
    CAnt ant = {kFieldWidth / 2, kFieldHeight / 2, kUp};
    long long steps = 0;
    while (OnField(ant)) {
        Step(field->grid, ant, kRule);
        ++steps;
    }

    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kFieldWidth, kFieldHeight);
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const CRgb& c = kPalette[field->grid[x][y]];
            const unsigned char pixel[3] = {c.r, c.g, c.b};
            std::fwrite(pixel, 1, sizeof pixel, file);
        }
    if (std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("the ant left the field after %lld steps, at (%d, %d)\n", steps, ant.x, ant.y);
    return 0;
}
