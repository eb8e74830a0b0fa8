// quorvel3_time_scale SECONDS...: each of SECONDS, a limit for a quiet
// machine, times QUORVEL3_TIME_SCALE, rounded up to a whole second, one a
// line; with no SECONDS, the multiplier itself. For what is not C++ and
// waits within limits too (CTest's time limits, the browser checks and the
// browser benchmark): the multiplier is read and checked here, as the tests
// read it, and a bad one ends this with status 2 and a message.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "time_scale.h"

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("%.17g\n", Scaled(1));
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const double seconds = std::strtod(argv[i], &end);
        if (*end != '\0' || end == argv[i] || !(seconds >= 0)) {
            std::fprintf(stderr, "quorvel3_time_scale: not a number of seconds: \"%s\"\n", argv[i]);
            return 2;
        }
        std::printf("%.0f\n", std::ceil(Scaled(seconds)));
    }
    return 0;
}
