/*
 * Makes a walk in its starting state, turns its grid into RGB bytes and writes such bytes out as a
 * binary PPM.
 */
#include "tools/picture.h"

#include <cstdio>
#include <cstring>

std::unique_ptr<CWalk> StartWalk() {
    auto walk = std::make_unique<CWalk>();
    std::memset(walk->grid, 0, sizeof walk->grid);
    walk->ant = kStartAnt;
    return walk;
}

std::vector<unsigned char> FieldPixels(const CWalk& walk) {
    std::vector<unsigned char> pixels;
    pixels.reserve(std::size_t{3} * kFieldWidth * kFieldHeight);
    // The grid is indexed column first but a PPM runs row by row, so y is the outer loop.
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const CRgb& c = kPictureColours[walk.grid[x][y]];
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }
    return pixels;
}

bool WritePpm(const std::string& path, int width, int height,
              const std::vector<unsigned char>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    // fclose is tested first so that the file is closed even after a short write; it flushes too,
    // so a full disk may show only here.
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}
