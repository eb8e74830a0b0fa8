// Draws the program's icon from the walk itself: the field after the first
// steps of the ant, stepped with the program's own Step, cropped to a square
// around the young pattern and scaled to SIZE × SIZE pixels, written as a
// binary PPM:
//
//   quorvel3_icon SIZE FILE.ppm
//
// The colours are the tools' fixed ones (tools/picture.h), as in the exit
// picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/picture.h"

namespace {

// After this many steps the pattern is still a compact shape, 36 × 32 cells,
// that fits the crop below with a black margin around it.
constexpr int kSteps = 6000;
// The crop: a square of cells centred on the pattern.
constexpr int kCropSide = 40;
constexpr int kCropLeft = 298;
constexpr int kCropTop = 220;

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

// How much of crop cell `cell` falls into output pixel `pixel`, in units of
// 1 / size of a cell: pixel p covers [p * side, (p + 1) * side) and cell c
// covers [c * size, (c + 1) * size) on a common scale. Exact at any size, up
// or down.
long Overlap(int pixel, int cell, int size) {
    const long lo = std::max(long(pixel) * kCropSide, long(cell) * size);
    const long hi = std::min(long(pixel + 1) * kCropSide, long(cell + 1) * size);
    return hi > lo ? hi - lo : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvel3_icon SIZE FILE.ppm\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < kMinSize || size > kMaxSize) {
        std::fprintf(stderr, "quorvel3_icon: SIZE must be %d to %d pixels, not %s\n", kMinSize,
                     kMaxSize, argv[1]);
        return 2;
    }

    auto walk = StartWalk();
    for (int step = 0; step < kSteps; ++step) Step(walk->grid, walk->ant, kRule);

    // Each pixel is the mean of the cells under it, weighted by how much of
    // each it covers; the weights of one pixel add up to side².
    std::vector<unsigned char> pixels;
    pixels.reserve(std::size_t(size) * std::size_t(size) * 3);
    const long total = long(kCropSide) * kCropSide;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            long r = 0, g = 0, b = 0;
            for (int cy = 0; cy < kCropSide; ++cy) {
                const long wy = Overlap(py, cy, size);
                if (wy == 0) continue;
                for (int cx = 0; cx < kCropSide; ++cx) {
                    const long w = wy * Overlap(px, cx, size);
                    const CRgb& c = kPictureColours[walk->grid[kCropLeft + cx][kCropTop + cy]];
                    r += w * c.r;
                    g += w * c.g;
                    b += w * c.b;
                }
            }
            pixels.push_back(static_cast<unsigned char>((r + total / 2) / total));
            pixels.push_back(static_cast<unsigned char>((g + total / 2) / total));
            pixels.push_back(static_cast<unsigned char>((b + total / 2) / total));
        }

    return WritePpm(argv[2], size, size, pixels) ? 0 : 1;
}
