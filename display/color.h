#pragma once

#include <SDL.h>

#include <type_traits>

// One colour. In memory its bytes are blue, green, red, alpha on every
// machine: SDL's BGRA32, which the texture is made in. Its word is the same
// colour as SDL's ARGB8888 pixel, 0xAARRGGBB, made from those bytes; only on
// a little-endian machine do the word and the bytes lie the same in memory.
class CColor {
public:
    constexpr explicit CColor(Uint8 red = 0, Uint8 green = 0, Uint8 blue = 0, Uint8 alpha = 255)
        : b(blue), g(green), r(red), a(alpha) {}
    constexpr explicit CColor(Uint32 word)
        : b(Uint8(word)), g(Uint8(word >> 8)), r(Uint8(word >> 16)), a(Uint8(word >> 24)) {}

    constexpr Uint8 Red() const { return r; }
    constexpr Uint8 Green() const { return g; }
    constexpr Uint8 Blue() const { return b; }
    constexpr Uint8 Alpha() const { return a; }
    constexpr Uint32 Word() const {
        return Uint32(a) << 24 | Uint32(r) << 16 | Uint32(g) << 8 | Uint32(b);
    }

private:
    Uint8 b;
    Uint8 g;
    Uint8 r;
    Uint8 a;
};

// The texture format that holds CColors as they lie in memory, whatever the
// machine's byte order: ARGB8888 on a little-endian machine.
constexpr auto kColorFormat = SDL_PIXELFORMAT_BGRA32;

static_assert(sizeof(CColor) == 4, "a CColor is one BGRA32 pixel");
static_assert(std::is_trivially_copyable<CColor>::value, "a CColor copies as one word");
