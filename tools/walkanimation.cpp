// Draws the ant's whole walk, from the empty field to the field it leaves
// when it walks off, as a run of pictures, stepping it with the program's own
// Step, and writes them as binary PPMs:
//
//   quorvel3_walkanimation DIR FRAMES
//
// DIR/frame-0000.ppm is the empty field, the last of the FRAMES pictures the
// field at the exit; the ones between are spread evenly over the steps. The
// colours are fixed, the same as exitpicture.cpp's: state 0 black, 1 amber,
// 2 sky blue.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/turmite.h"

namespace {

struct CRgb {
    unsigned char r, g, b;
};

const CRgb kPalette[kStates] = {{0, 0, 0}, {255, 176, 0}, {0, 160, 255}};

// The first and the last picture at least; four digits in the file names.
constexpr long kFewestFrames = 2;
constexpr long kMostFrames = 10000;

// On the heap: a grid is 1.2 MB.
struct CField {
    CGrid grid;
};

// The field as the program starts it: every cell 0, the ant at the centre,
// facing up.
void Start(CField& field, CAnt& ant) {
    std::memset(field.grid, 0, sizeof field.grid);
    ant = {kFieldWidth / 2, kFieldHeight / 2, kUp};
}

long long StepsToExit(CField& field) {
    CAnt ant{};
    Start(field, ant);
    long long steps = 0;
    while (OnField(ant)) {
        Step(field.grid, ant, kRule);
        ++steps;
    }
    return steps;
}

bool WritePicture(const CField& field, const std::string& path) {
    std::vector<unsigned char> pixels;
    pixels.reserve(std::size_t{3} * kFieldWidth * kFieldHeight);
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const CRgb& c = kPalette[field.grid[x][y]];
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kFieldWidth, kFieldHeight);
    const bool written = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return false;
    }
    return true;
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
    auto field = std::make_unique<CField>();
    const long long total = StepsToExit(*field);

    CAnt ant{};
    Start(*field, ant);
    long long steps = 0;
    for (long frame = 0; frame < frames; ++frame) {
        const long long due = total * frame / (frames - 1);
        for (; steps < due; ++steps) Step(field->grid, ant, kRule);
        if (!WritePicture(*field, FramePath(dir, frame))) return 1;
    }
    std::printf("%ld pictures of steps 0 to %lld; the ant left the field at (%d, %d)\n", frames,
                steps, ant.x, ant.y);
    return 0;
}
