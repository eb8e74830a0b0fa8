// Preloaded into the real program (LD_PRELOAD) by tests/soak.sh and the
// end-to-end tests, to watch its frames from outside. The program presents
// once per frame, so this wraps SDL_RenderPresent and counts the calls:
//   QUORVEL3_RSS_EVERY=N   every N frames, "frame <n>: VmRSS <kB> kB" on stderr
//   QUORVEL3_QUIT_AFTER=N  after frame N, pushes an SDL_QUIT, as closing the
//                          window would
//   QUORVEL3_FREEZE_AFTER=N  presents frames 1 to N only, so the window keeps
//                          showing frame N while the program runs on
// and as the process ends it prints "frames: <n>" on stderr.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long CountFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

const long kRssEvery = CountFromEnvironment("QUORVEL3_RSS_EVERY");
const long kQuitAfter = CountFromEnvironment("QUORVEL3_QUIT_AFTER");
const long kFreezeAfter = CountFromEnvironment("QUORVEL3_FREEZE_AFTER");
long frames = 0;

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
    if (kFreezeAfter == 0 || frames <= kFreezeAfter) sdl_present(renderer);

    if (kRssEvery > 0 && frames % kRssEvery == 0)
        std::fprintf(stderr, "frame %ld: VmRSS %ld kB\n", frames, ResidentKilobytes());
    if (frames == kQuitAfter) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}
