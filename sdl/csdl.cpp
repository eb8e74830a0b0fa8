#include "sdl/csdl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

CSDL gSDL;

namespace {

// SDL's video drivers that draw where nobody sees it. SDL falls back on them
// when no display answers, and a run on them would go on unseen for ever.
const char* const kUnseenDrivers[] = {"offscreen", "dummy"};

// SDL's error when no video driver would start.
const char kNoVideoDevice[] = "No available video device";

// SDL 2's error when no renderer has the flags asked for.
const char kNoMatchingRenderer[] = "Couldn't find matching render driver";

bool SameName(const std::string& a, const char* b) {
    std::string lower;
    for (char c : a) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == b;
}

// Whether the driver is named in SDL's video driver hint, a comma-separated
// list read the way SDL reads it: whole names, any case.
bool Asked(const char* hint, const char* driver) {
    if (hint == nullptr) return false;
    const std::string list = hint;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(',', start);
        if (SameName(list.substr(start, end - start), driver)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool Unseen(const char* driver) {
    if (driver == nullptr) return false;  // video not started
    for (const char* unseen : kUnseenDrivers)
        if (SameName(driver, unseen)) return true;
    return false;
}

// What SDL tried before it fell back, in the words of the variables that
// point it at a display.
std::string NoDisplay() {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 != nullptr && *x11 != '\0';
    const bool has_wayland = wayland != nullptr && *wayland != '\0';
    const std::string why = "no display to show the window on: ";
    if (!has_x11 && !has_wayland) return why + "DISPLAY and WAYLAND_DISPLAY are unset";
    if (has_x11 && has_wayland)
        return why + "could not connect to DISPLAY=" + x11 + " or WAYLAND_DISPLAY=" + wayland;
    if (has_x11)
        return why + "could not connect to DISPLAY=" + x11 + ", and WAYLAND_DISPLAY is unset";
    return why + "could not connect to WAYLAND_DISPLAY=" + wayland + ", and DISPLAY is unset";
}

}  // namespace

void CSDL::Init(Uint32 flags) {
    if (SDL_Init(flags) != 0) {
        // SDL 3 never falls back on a driver that shows nothing: with no
        // display its start fails itself, in these words. That is the same
        // missing display as below, and is said the same way.
        if ((flags & SDL_INIT_VIDEO) != 0 && std::string(SDL_GetError()) == kNoVideoDevice)
            SDL_SetError("%s", NoDisplay().c_str());
        Error("CSDL::Init");
    }
    // A driver that shows nothing is a failure to start unless asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (Unseen(driver) && !Asked(SDL_GetHint(SDL_HINT_VIDEODRIVER), driver)) {
        SDL_SetError("%s", NoDisplay().c_str());
        Error("CSDL::Init");
    }
}

SDL_Window* CSDL::CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    SDL_Window* window = SDL_CreateWindow(title, x, y, w, h, flags);
    if (window == nullptr) Error("CSDL::CreateWindow");
    return window;
}

SDL_Renderer* CSDL::CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags);
    if (renderer == nullptr) Error("CSDL::CreateRenderer");
    // SDL 3 takes the flag as a wish, and falls back on its software
    // renderer where SDL 2 failed: that is a failed start unless
    // SDL_RENDER_DRIVER names it.
    SDL_RendererInfo info;
    if ((flags & SDL_RENDERER_ACCELERATED) != 0 && GetRendererInfo(renderer, &info) == 0 &&
        (info.flags & SDL_RENDERER_ACCELERATED) == 0 &&
        (info.name == nullptr || !Asked(SDL_GetHint(SDL_HINT_RENDER_DRIVER), info.name))) {
        SDL_SetError("%s", kNoMatchingRenderer);
        Error("CSDL::CreateRenderer");
    }
    return renderer;
}

void CSDL::SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    if (SDL_SetRenderDrawColor(renderer, r, g, b, a) != 0) Error("CSDL::SetRenderDrawColor");
}

void CSDL::RenderClear(SDL_Renderer* renderer) {
    if (SDL_RenderClear(renderer) != 0) Error("CSDL::RenderClear");
}

SDL_Texture* CSDL::CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, access, w, h);
    if (texture == nullptr) Error("CSDL::CreateTexture");
    return texture;
}

void CSDL::UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels,
                         int pitch) {
    if (SDL_UpdateTexture(texture, rect, pixels, pitch) != 0) Error("CSDL::UpdateTexture");
}

void CSDL::RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* srcrect,
                      const SDL_Rect* dstrect) {
    if (SDL_RenderCopy(renderer, texture, srcrect, dstrect) != 0) Error("CSDL::RenderCopy");
}

void CSDL::SetWindowMinimumSize(SDL_Window* window, int min_w, int min_h) {
    SDL_SetWindowMinimumSize(window, min_w, min_h);
}
void CSDL::SetWindowMaximumSize(SDL_Window* window, int max_w, int max_h) {
    SDL_SetWindowMaximumSize(window, max_w, max_h);
}
void CSDL::RenderPresent(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }
int CSDL::PollEvent(SDL_Event* event) { return SDL_PollEvent(event); }
int CSDL::GetRendererInfo(SDL_Renderer* renderer, SDL_RendererInfo* info) {
    return SDL_GetRendererInfo(renderer, info);
}
void CSDL::Delay(Uint32 ms) { SDL_Delay(ms); }
void CSDL::DestroyTexture(SDL_Texture* texture) { SDL_DestroyTexture(texture); }
void CSDL::DestroyRenderer(SDL_Renderer* renderer) { SDL_DestroyRenderer(renderer); }
void CSDL::DestroyWindow(SDL_Window* window) { SDL_DestroyWindow(window); }
void CSDL::Quit() { SDL_Quit(); }

void CSDL::Error(const char* where) {
    std::printf("Error in %s : %s\n", where, SDL_GetError());
    std::exit(1);
}
