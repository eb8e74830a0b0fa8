// The floor for Quorvel 3's frame: the program's SDL calls and nothing else,
// on a buffer of its own, until a quit event arrives. The texture and the
// buffer are the program's kind, CColors in their format, so that it uploads
// as the program does on every machine.
//
// Its buffer is opaque black, as the program's is after its Clear (the few
// cells the ant has painted are opaque too), so that SDL's per-pixel alpha
// blit takes the same branch for every pixel as it does for the program; a
// transparent buffer would skip every write and flatter the floor. Where the
// buffer lies matters too (see display/screen.cpp); the argument chooses:
//
//   quorvel3_bare [OFFSET]   OFFSET bytes past a page boundary, by default
//                            half a page, the fastest place measured
//   quorvel3_bare plain-new  from a plain new[], 16 bytes into a page
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "display/color.h"
#include "sim/turmite.h"

namespace {

constexpr int kPitch = kFieldWidth * int(sizeof(CColor));
constexpr std::size_t kPixels = std::size_t(kFieldWidth) * kFieldHeight;
constexpr std::size_t kPage = 4096;
constexpr CColor kOpaqueBlack(0, 0, 0, 255);

[[noreturn]] void Fail(const char* call) {
    std::printf("Error in %s : %s\n", call, SDL_GetError());
    std::exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    const char* place = argc > 1 ? argv[1] : nullptr;
    const bool plain_new = place != nullptr && std::strcmp(place, "plain-new") == 0;
    const std::size_t offset =
        place == nullptr || plain_new ? kPage / 2 : std::size_t(std::strtoul(place, nullptr, 10));
    if (offset >= kPage || offset % sizeof(CColor) != 0) {
        std::printf("usage: quorvel3_bare [OFFSET | plain-new], OFFSET a multiple of 4 below %zu\n",
                    kPage);
        return 2;
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("SDL_Init");
    const std::string title = std::string(kWindowTitle) + " bare loop";
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         kFieldWidth, kFieldHeight, SDL_WINDOW_SHOWN);
    if (window == nullptr) Fail("SDL_CreateWindow");
    SDL_SetWindowMinimumSize(window, kFieldWidth, kFieldHeight);
    SDL_SetWindowMaximumSize(window, kFieldWidth, kFieldHeight);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) Fail("SDL_CreateRenderer");
    SDL_Texture* texture = SDL_CreateTexture(renderer, kColorFormat, SDL_TEXTUREACCESS_STATIC,
                                             kFieldWidth, kFieldHeight);
    if (texture == nullptr) Fail("SDL_CreateTexture");

    // A page more than the pixels need, to leave room for the offset.
    unsigned char* block = nullptr;
    CColor* pixels = nullptr;
    if (plain_new) {
        pixels = new CColor[kPixels];
    } else {
        block = static_cast<unsigned char*>(
            std::aligned_alloc(kPage, kPixels * sizeof(CColor) + kPage));
        if (block == nullptr) return 1;
        pixels = reinterpret_cast<CColor*>(block + offset);
    }
    std::uninitialized_fill_n(pixels, kPixels, kOpaqueBlack);

    bool quit = false;
    while (!quit) {
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0 && event.type == SDL_QUIT) quit = true;
        if (SDL_UpdateTexture(texture, nullptr, pixels, kPitch) != 0) Fail("SDL_UpdateTexture");
        if (SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) Fail("SDL_RenderCopy");
        SDL_RenderPresent(renderer);
    }

    if (plain_new)
        delete[] pixels;
    else
        std::free(block);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
