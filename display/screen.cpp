#include "display/screen.h"

#include <cstddef>
#include <cstring>

#include "sdl/csdl.h"

CScreen gScreen;

// Where the buffer lies decides how fast it is uploaded.
//
// SDL's software renderer copies the buffer into the texture's pixels one
// 2,560-byte row at a time with memcpy, and glibc's memcpy does rows that
// long with REP MOVSB. On AMD Zen 3 that instruction runs about ten times
// slower when the destination lies 1 to 31 bytes after the source, counting
// modulo 4 KiB only: it seems to take the two for an overlapping copy. A
// plain new[] of 1.2 MB is a fresh mapping whose data start 16 bytes into a
// page, and the texture's pixels, an aligned allocation of the same kind
// inside SDL, start 32 (or 64) bytes into one: 16 bytes apart, right in that
// window. The whole frame ran 3.4 times slower than the same SDL calls made
// on a page-aligned buffer (OpenGL, where Mesa does the upload its own way,
// lost a few percent there too). Half a page from the start of a page is as far
// as the buffer can be from where such blocks begin, whatever their alignment.
//
// So the buffer is made as an array of page-aligned pages, which new[] and
// delete[] allocate and free with that alignment, and starts half a page into
// the first. Its place in the block is fixed, so the pixels pointer alone
// finds the block again.
namespace {

constexpr std::size_t kPage = 4096;  // the period of that address comparison
constexpr std::size_t kOffset = kPage / 2;

struct alignas(kPage) CPage {
    unsigned char bytes[kPage];
};

// The buffer and its block, half a page apart.
CColor* BufferIn(CPage* block) { return reinterpret_cast<CColor*>(block->bytes + kOffset); }
CPage* BlockOf(CColor* buffer) {
    return reinterpret_cast<CPage*>(reinterpret_cast<unsigned char*>(buffer) - kOffset);
}

}  // namespace

void CScreen::Create(const char* title, int w, int h) {
    gSDL.Init(SDL_INIT_VIDEO);
    width = w;
    height = h;
    window = gSDL.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                               SDL_WINDOW_SHOWN);
    // A window that is not resizable has this one size, but SDL 2.26 does
    // not tell every Wayland compositor so (a bare xdg-toplevel, as on
    // sway, gets no size limits), and a tiling one then stretches the
    // picture over the tile. Its limits, set alike, say it to each.
    gSDL.SetWindowMinimumSize(window, w, h);
    gSDL.SetWindowMaximumSize(window, w, h);
    renderer = gSDL.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void CScreen::CreateBuffer() {
    texture = gSDL.CreateTexture(renderer, kColorFormat, SDL_TEXTUREACCESS_STATIC, width, height);
    const std::size_t size = sizeof(CColor) * std::size_t(width * height);
    pixels = BufferIn(new CPage[(kOffset + size + kPage - 1) / kPage]);
    // Every pixel starts as the word 0 (black, but transparent), not as a
    // default CColor. CColor is trivially copyable, so its bytes may be set.
    std::memset(static_cast<void*>(pixels), 0, size);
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
        delete[] BlockOf(pixels);
        gSDL.DestroyTexture(texture);
    }
    gSDL.DestroyRenderer(renderer);
    gSDL.DestroyWindow(window);
    gSDL.Quit();
}
