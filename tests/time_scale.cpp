#include "time_scale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double ReadScale() {
    const char* text = std::getenv("QUORVEL3_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    // Infinity too would never end a wait for what is not coming.
    if (*end != '\0' || !(scale > 0) || !std::isfinite(scale)) {
        std::fprintf(stderr, "QUORVEL3_TIME_SCALE must be a positive number, not \"%s\"\n", text);
        std::exit(2);
    }
    return scale;
}

}  // namespace

double Scaled(double seconds) {
    static const double scale = ReadScale();
    return seconds * scale;
}
