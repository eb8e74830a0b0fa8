// Says whether a picture is exactly the field after some step of the walk:
//
//   quorvel3_field_step FILE.ppm
//
// FILE.ppm is a binary PPM (P6, 640x480, maxval 255), such as a screenshot of
// the window. What it finds is data, for the program that asks: exits 0 and
// prints the line "step=K" when it is the field after step K; otherwise exits
// 1 and prints "reason=WHY". A wrong call exits 2.
#include <cstdio>
#include <fstream>

#include "field_match.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel3_field_step FILE.ppm\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::printf("reason=cannot open %s\n", argv[1]);
        return 1;
    }
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::string error;
    if (!ReadPpm(file, &width, &height, &pixels, &error)) {
        std::printf("reason=%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const CFieldMatch match = MatchField(width, height, pixels);
    if (!match.Matched()) {
        std::printf("reason=%s\n", match.reason.c_str());
        return 1;
    }
    std::printf("step=%ld\n", match.step);
    return 0;
}
