// Preloaded into the real program (LD_PRELOAD) by the end-to-end tests on a
// display with no seat, to learn whether SDL's own start survives there:
// before the program's main, with none of its code run, it calls
// SDL_Init(SDL_INIT_VIDEO) in the program's own SDL and ends the process:
// status 0 when SDL started, 1 when it failed; a crash inside SDL ends it
// by that signal instead, whatever handler the process has for it (the
// sanitizer build's runtime would turn it into status 1). It says the
// SDL's version on standard error first, for the tests' word on a crash.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

__attribute__((constructor)) void Probe() {
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(fault, SIG_DFL);
    SDL_version version;
    SDL_GetVersion(&version);
    std::fprintf(stderr, "SDL %d.%d.%d\n", version.major, version.minor, version.patch);
    std::fflush(stderr);
    const int started = SDL_Init(SDL_INIT_VIDEO);
    if (started != 0) std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    std::fflush(stderr);
    _exit(started == 0 ? 0 : 1);
}

}  // namespace
