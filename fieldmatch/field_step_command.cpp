// Says whether a picture is exactly the field after some step of the walk:
//
//   quorvel3_field_step FILE.ppm
//
// FILE.ppm is a binary PPM (P6, 640x480, maxval 255), such as a screenshot of
// the window. Prints "step K" and exits 0 when it is the field after step K;
// otherwise prints "no step: <reason>" and exits 1.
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
        std::printf("no step: cannot open %s\n", argv[1]);
        return 1;
    }
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::string error;
    if (!ReadPpm(file, &width, &height, &pixels, &error)) {
        std::printf("no step: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const CFieldMatch match = MatchField(width, height, pixels);
    if (!match.Matched()) {
        std::printf("no step: %s\n", match.reason.c_str());
        return 1;
    }
    std::printf("step %ld\n", match.step);
    return 0;
}
