#include "time_scale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::optional<double> TimeScaleOf(const char* text) {
    if (text == nullptr || *text == '\0') return 1.0;
    // Digits and at most one point: strtod alone would take a sign, spaces,
    // an exponent or hex, which the other readers would read otherwise.
    bool point = false;
    bool digit = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9') {
            digit = true;
        } else if (*c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    const double scale = std::strtod(text, nullptr);
    // Infinity would never end a wait for what is not coming.
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    return scale;
}

double Scaled(double seconds) {
    static const double scale = [] {
        const char* text = std::getenv("QUORVEL3_TIME_SCALE");
        const std::optional<double> read = TimeScaleOf(text);
        if (!read) {
            std::fprintf(stderr, "QUORVEL3_TIME_SCALE must be a positive number, not \"%s\"\n",
                         text);
            std::exit(2);
        }
        return *read;
    }();
    return seconds * scale;
}
