/*
 * Replaces a set of SDL functions with C-linkage stubs that need no display. Outside hooked frame
 * calls, a stub turns its call into a line of text, passes it to Record and returns a fixed handle
 * or status. A test first arms a one-time failure, events, driver names or a hook through the fake
 * namespace, then runs the code and reads the log. All of this is unsynchronised file-level state,
 * so it carries over between tests until Reset.
 */
#include "fake_sdl.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <utility>

namespace {

std::vector<std::string> calls;
std::string failing;
std::string error_text;
// Negative means no tracing. Reset leaves this alone, so a trace spans several tests.
int trace_fd = -1;
std::deque<Uint32> events;
// Only the address is kept, so it is good for reading only while the caller's buffer lives.
const void* uploaded = nullptr;
std::function<void(fake::FrameCall)> frame_hook;
const char* video_driver = "x11";
const char* renderer_name = "opengl";
Uint32 renderer_flags = SDL_RENDERER_ACCELERATED;

std::string Hex(Uint32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Real addresses never reach the log, which keeps expected lines the same from run to run.
std::string Name(const void* handle) {
    if (handle == nullptr) return "null";
    if (handle == fake::kWindow) return "window";
    if (handle == fake::kRenderer) return "renderer";
    if (handle == fake::kTexture) return "texture";
    return "pointer";
}

// Logs the call and tells whether it is the one that has to fail.
bool Record(const std::string& function, std::initializer_list<std::string> args) {
    std::string line = function + "(";
    // The comma is left out right after the opening parenthesis: F with a and b gives "F(a, b)".
    for (const std::string& arg : args) line += (line.back() == '(' ? "" : ", ") + arg;
    line += ")";
    calls.push_back(line);
    if (trace_fd >= 0) {
        const std::string traced = line + "\n";
        // Writing straight to the descriptor leaves nothing in a buffer if the process dies. _exit
        // skips exit handlers and stdio flushing.
        if (write(trace_fd, traced.data(), traced.size()) < 0) _exit(98);
    }
    // The line is already logged here, so a failing call shows up in Calls() too.
    if (function != failing) return false;
    // Disarms after one hit, so a retry of the same function succeeds.
    failing.clear();
    return true;
}

}  // namespace

namespace fake {

void Reset() {
    calls.clear();
    failing.clear();
    error_text.clear();
    events.clear();
    uploaded = nullptr;
    frame_hook = nullptr;
    video_driver = "x11";
    renderer_name = "opengl";
    renderer_flags = SDL_RENDERER_ACCELERATED;
}

// This is the live log, not a snapshot: later calls extend it and Reset empties it.
const std::vector<std::string>& Calls() { return calls; }

// Holds one function at a time; a second call replaces the first. The error text is visible
// through SDL_GetError at once, even before the failure happens.
void Fail(const std::string& function, const std::string& error) {
    failing = function;
    error_text = error;
}

void TraceTo(int fd) { trace_fd = fd; }
void QueueEvent(Uint32 type) { events.push_back(type); }
// The pointer is stored, not the text, so the string must outlive its use.
void UseVideoDriver(const char* name) { video_driver = name; }
void UseRenderer(const char* name, Uint32 flags) {
    renderer_name = name;
    renderer_flags = flags;
}
const void* UploadedPixels() { return uploaded; }
void HookFrameCalls(std::function<void(FrameCall)> hook) { frame_hook = std::move(hook); }

}  // namespace fake

using std::to_string;

extern "C" {

int SDL_Init(Uint32 flags) { return Record("SDL_Init", {Hex(flags)}) ? -1 : 0; }

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    // Positions are logged in hex because SDL encodes special ones as bit patterns:
    // SDL_WINDOWPOS_CENTERED reads 0x2FFF0000, not 805240832.
    const bool fail = Record("SDL_CreateWindow", {title, Hex(Uint32(x)), Hex(Uint32(y)),
                                                  to_string(w), to_string(h), Hex(flags)});
    return fail ? nullptr : fake::kWindow;
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    const bool fail = Record("SDL_CreateRenderer", {Name(window), to_string(index), Hex(flags)});
    return fail ? nullptr : fake::kRenderer;
}

void SDL_SetWindowMinimumSize(SDL_Window* window, int min_w, int min_h) {
    Record("SDL_SetWindowMinimumSize", {Name(window), to_string(min_w), to_string(min_h)});
}

void SDL_SetWindowMaximumSize(SDL_Window* window, int max_w, int max_h) {
    Record("SDL_SetWindowMaximumSize", {Name(window), to_string(max_w), to_string(max_h)});
}

int SDL_GetRendererInfo(SDL_Renderer* renderer, SDL_RendererInfo* info) {
    if (Record("SDL_GetRendererInfo", {Name(renderer)})) return -1;
    *info = SDL_RendererInfo();
    info->name = renderer_name;
    info->flags = renderer_flags;
    return 0;
}

int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    return Record("SDL_SetRenderDrawColor", {Name(renderer), Hex(r), Hex(g), Hex(b), Hex(a)}) ? -1
                                                                                              : 0;
}

int SDL_RenderClear(SDL_Renderer* renderer) {
    return Record("SDL_RenderClear", {Name(renderer)}) ? -1 : 0;
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
    const bool fail = Record("SDL_CreateTexture", {Name(renderer), Hex(format), to_string(access),
                                                   to_string(w), to_string(h)});
    return fail ? nullptr : fake::kTexture;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    // Stored before the hook runs, so the hook can already call UploadedPixels() for this frame.
    uploaded = pixels;
    // A hooked call skips Record: it isn't logged, can't fail and leaves an armed failure pending.
    if (frame_hook) {
        frame_hook(fake::FrameCall::kUpdateTexture);
        return 0;
    }
    return Record("SDL_UpdateTexture",
                  {Name(texture), Name(rect), pixels ? "pixels" : "null", to_string(pitch)})
               ? -1
               : 0;
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* srcrect,
                   const SDL_Rect* dstrect) {
    if (frame_hook) {
        frame_hook(fake::FrameCall::kRenderCopy);
        return 0;
    }
    return Record("SDL_RenderCopy", {Name(renderer), Name(texture), Name(srcrect), Name(dstrect)})
               ? -1
               : 0;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    if (frame_hook) {
        frame_hook(fake::FrameCall::kRenderPresent);
        return;
    }
    Record("SDL_RenderPresent", {Name(renderer)});
}

int SDL_PollEvent(SDL_Event* event) {
    // Unlike the other frame calls, this one goes on after the hook, so queued events are still
    // delivered.
    if (frame_hook)
        frame_hook(fake::FrameCall::kPollEvent);
    else
        Record("SDL_PollEvent", {event ? "event" : "null"});
    if (events.empty()) return 0;
    if (event == nullptr) return 1;  // SDL's answer: an event is waiting, left queued
    // Only the type is set; the other event fields keep what the caller had there.
    event->type = events.front();
    events.pop_front();
    return 1;
}

// Returns without sleeping.
void SDL_Delay(Uint32 ms) { Record("SDL_Delay", {to_string(ms)}); }
void SDL_DestroyTexture(SDL_Texture* texture) { Record("SDL_DestroyTexture", {Name(texture)}); }
void SDL_DestroyRenderer(SDL_Renderer* renderer) {
    Record("SDL_DestroyRenderer", {Name(renderer)});
}
void SDL_DestroyWindow(SDL_Window* window) { Record("SDL_DestroyWindow", {Name(window)}); }
void SDL_Quit(void) { Record("SDL_Quit", {}); }

const char* SDL_GetCurrentVideoDriver(void) {
    Record("SDL_GetCurrentVideoDriver", {});
    return video_driver;
}

const char* SDL_GetHint(const char* name) {
    Record("SDL_GetHint", {name});
    // Hints come from the process environment, so a test sets one with setenv under the hint's own
    // name.
    return std::getenv(name);
}

char* SDL_getenv(const char* name) {
    Record("SDL_getenv", {name});
    return std::getenv(name);
}

int SDL_SetError(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    error_text = text;
    Record("SDL_SetError", {text});
    return -1;
}

const char* SDL_GetError(void) {
    Record("SDL_GetError", {});
    // The pointer refers to the stored string and may go stale at the next SDL_SetError, Fail or
    // Reset.
    return error_text.c_str();
}

}  // extern "C"
