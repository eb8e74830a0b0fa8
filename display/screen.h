#pragma once

#include <SDL.h>

#include "display/color.h"

// A window with a renderer and, once CreateBuffer has run, a picture in memory
// that is painted a pixel at a time and sent whole to the window on Present.
// Without the buffer, Clear paints the renderer itself and Present only
// presents. Resources come and go only through Create, CreateBuffer and
// Destroy: there is no destructor.
class CScreen {
public:
    // Only marks the buffer absent: Create sets the rest, and every use
    // starts with it.
    // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.UninitializedObject)
    CScreen() : pixels(nullptr) {}

    void Create(const char* title, int w, int h);
    void CreateBuffer();
    void Clear(CColor c);
    void SetPixel(int x, int y, CColor c) { pixels[Index(x, y)] = c; }
    CColor GetPixel(int x, int y) const { return pixels[Index(x, y)]; }
    int Index(int x, int y) const { return y * width + x; }
    void Present();
    void Destroy();

private:
    int width;
    int height;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    CColor* pixels;
};

extern CScreen gScreen;
