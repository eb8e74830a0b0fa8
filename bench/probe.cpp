// Loaded into a measured process with LD_PRELOAD, in front of SDL. After
// each present it may hold the process still until the driver (bench.cpp)
// says go, so that the driver can run several processes in turns; and it
// quits the process when told, the way a user's SIGTERM does, which SDL
// turns into a quit event. The program itself runs unchanged.
//
// From the environment:
//   QUORVEL3_PROBE_WARMUP    presents before the first hold, at least 1
//   QUORVEL3_PROBE_FRAMES    presents timed after each go
//   QUORVEL3_PROBE_COMMANDS  a file descriptor to read commands from, one
//                            byte each: 'g' go, 'q' quit (so is its end)
//   QUORVEL3_PROBE_REPORTS   a file descriptor to write lines to:
//     "ready FIRST RENDERER" at the first hold: the CLOCK_MONOTONIC
//         nanoseconds at the end of the first present, and the renderer's
//         name as SDL gives it
//     "NANOSECONDS" at each later hold: from the go to the end of the last
//         timed present
#include <SDL.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using PresentFunction = void (*)(SDL_Renderer*);

long long Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : -1;
}

struct Probe {
    PresentFunction present = nullptr;
    long warmup = 0;
    long frames = 0;
    int commands = -1;
    int reports = -1;
    long presents = 0;
    long next_hold = 0;
    long long first = 0;
    long long go = 0;
    bool quitting = false;
};

Probe probe;

void Write(const char* line, int length) {
    if (length > 0 && write(probe.reports, line, std::size_t(length)) != length) std::abort();
}

// Waits for the next command and acts on it.
void Hold() {
    char command = 'q';
    if (read(probe.commands, &command, 1) != 1 || command != 'g') {
        probe.quitting = true;
        raise(SIGTERM);
        return;
    }
    probe.next_hold = probe.presents + probe.frames;
    probe.go = Now();
}

void Start() {
    probe.present = reinterpret_cast<PresentFunction>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    probe.warmup = Setting("QUORVEL3_PROBE_WARMUP");
    probe.frames = Setting("QUORVEL3_PROBE_FRAMES");
    probe.commands = int(Setting("QUORVEL3_PROBE_COMMANDS"));
    probe.reports = int(Setting("QUORVEL3_PROBE_REPORTS"));
    if (probe.present == nullptr || probe.warmup < 1 || probe.frames < 1 || probe.commands < 0 ||
        probe.reports < 0)
        std::abort();
    probe.next_hold = probe.warmup;
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    if (probe.present == nullptr) Start();
    probe.present(renderer);
    const long long now = Now();

    if (++probe.presents == 1) probe.first = now;
    if (probe.quitting || probe.presents != probe.next_hold) return;

    char line[128];
    if (probe.presents == probe.warmup) {
        // Asked only now, outside the timed frames.
        SDL_RendererInfo info;
        const char* name = SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "unknown";
        const int length = std::snprintf(line, sizeof line, "ready %lld %s\n", probe.first, name);
        Write(line, length);
    } else {
        const int length = std::snprintf(line, sizeof line, "%lld\n", now - probe.go);
        Write(line, length);
    }
    Hold();
}
