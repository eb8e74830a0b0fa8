// Preloaded into the real program (LD_PRELOAD) by tests/soak.sh and the
// end-to-end tests, to watch its frames from outside. The program presents
// once per frame, so this wraps SDL_RenderPresent and counts the calls:
//   QUORVEL3_RSS_EVERY=N   every N frames, "frame <n>: VmRSS <kB> kB" on stderr
//   QUORVEL3_QUIT_AFTER=N  after frame N, pushes an SDL_QUIT, as closing the
//                          window would
//   QUORVEL3_FREEZE_AFTER=N  presents frames 1 to N only, so the window keeps
//                          showing frame N while the program runs on
//   QUORVEL3_PICTURE_TO=FILE  with the freeze, writes frame N as the window
//                          gets it, read back just before its present, to
//                          FILE as a binary PPM (where the display offers no
//                          picture of its windows: mutter)
// and as the process ends it prints "frames: <n>" on stderr.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long CountFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

const long kRssEvery = CountFromEnvironment("QUORVEL3_RSS_EVERY");
const long kQuitAfter = CountFromEnvironment("QUORVEL3_QUIT_AFTER");
const long kFreezeAfter = CountFromEnvironment("QUORVEL3_FREEZE_AFTER");
const char* const kPictureTo = std::getenv("QUORVEL3_PICTURE_TO");
long frames = 0;

// The renderer's picture, at the size it draws at: the buffer the next
// present hands to the display. Written whole to another name first, so
// that a reader never finds half of it.
void WritePicture(SDL_Renderer* renderer, const char* path) {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0)
        return;
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) != 0)
        return;
    const std::string part = std::string(path) + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    if (std::fclose(out) == 0 && written) std::rename(part.c_str(), path);
}

// The process's resident memory, from the VmRSS line of /proc/self/status.
long ResidentKilobytes() {
    long kilobytes = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kilobytes = std::strtol(line + 6, nullptr, 10);
        std::fclose(status);
    }
    return kilobytes;
}

struct FinalCount {
    FinalCount() = default;
    FinalCount(const FinalCount&) = delete;
    FinalCount& operator=(const FinalCount&) = delete;
    ~FinalCount() { std::fprintf(stderr, "frames: %ld\n", frames); }
} final_count;

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const auto sdl_present =
        reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    ++frames;
    if (kPictureTo != nullptr && frames == kFreezeAfter) WritePicture(renderer, kPictureTo);
    if (kFreezeAfter == 0 || frames <= kFreezeAfter) sdl_present(renderer);

    if (kRssEvery > 0 && frames % kRssEvery == 0)
        std::fprintf(stderr, "frame %ld: VmRSS %ld kB\n", frames, ResidentKilobytes());
    if (frames == kQuitAfter) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}
