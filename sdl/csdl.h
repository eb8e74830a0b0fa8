#pragma once

#include <SDL.h>

// The program's one gateway to SDL. Every SDL call passes through here, under
// SDL's own name. The first eight calls are the ones whose failure leaves the
// program nothing to show: they end the process with one line on standard
// output naming the method. The others forward without a test.
class CSDL {
public:
    // Also fails when SDL, finding no display, started a video driver that
    // shows nothing (offscreen, dummy) that SDL_VIDEODRIVER does not name;
    // SDL's failure to find any driver is put in the same words.
    void Init(Uint32 flags);
    SDL_Window* CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
    // Asked for an accelerated renderer, also fails when SDL made one that
    // is not, unless SDL_RENDER_DRIVER names it.
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, Uint32 flags);
    void SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void RenderClear(SDL_Renderer* renderer);
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h);
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* srcrect,
                    const SDL_Rect* dstrect);

    void SetWindowMinimumSize(SDL_Window* window, int min_w, int min_h);
    void SetWindowMaximumSize(SDL_Window* window, int max_w, int max_h);
    void RenderPresent(SDL_Renderer* renderer);
    int PollEvent(SDL_Event* event);
    int GetRendererInfo(SDL_Renderer* renderer, SDL_RendererInfo* info);
    void Delay(Uint32 ms);
    void DestroyTexture(SDL_Texture* texture);
    void DestroyRenderer(SDL_Renderer* renderer);
    void DestroyWindow(SDL_Window* window);
    void Quit();

    // Prints "Error in <where> : <SDL's error text>" and exits with status 1.
    // Nothing is released on the way out.
    [[noreturn]] void Error(const char* where);
};

extern CSDL gSDL;
