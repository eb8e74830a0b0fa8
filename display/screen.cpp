#include "display/screen.h"

#include <cstring>

#include "sdl/csdl.h"

CScreen gScreen;

void CScreen::Create(const char* title, int w, int h) {
    gSDL.Init(SDL_INIT_VIDEO);
    width = w;
    height = h;
    window = gSDL.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                               SDL_WINDOW_SHOWN);
    renderer = gSDL.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void CScreen::CreateBuffer() {
    texture = gSDL.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 width, height);
    pixels = new CColor[width * height];
    // Every pixel starts as the word 0 (black, but transparent), not as a
    // default CColor. CColor is trivially copyable, so its bytes may be set.
    std::memset(static_cast<void*>(pixels), 0, sizeof(CColor) * std::size_t(width * height));
}

void CScreen::Clear(CColor c) {
    if (pixels != nullptr) {
        for (int i = 0; i < width * height; ++i) pixels[i] = c;
        return;
    }
    gSDL.SetRenderDrawColor(renderer, c.Red(), c.Green(), c.Blue(), c.Alpha());
    gSDL.RenderClear(renderer);
}

void CScreen::Present() {
    if (pixels != nullptr) {
        gSDL.UpdateTexture(texture, nullptr, pixels, width * int(sizeof(CColor)));
        gSDL.RenderCopy(renderer, texture, nullptr, nullptr);
    }
    gSDL.RenderPresent(renderer);
}

void CScreen::Destroy() {
    if (pixels != nullptr) {
        delete[] pixels;
        gSDL.DestroyTexture(texture);
    }
    gSDL.DestroyRenderer(renderer);
    gSDL.DestroyWindow(window);
    gSDL.Quit();
}
