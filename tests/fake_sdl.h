#pragma once

// A recording stand-in for the SDL functions the program calls, linked in
// place of the library. Every call is logged with its arguments, any call
// can be made to fail, and events can be queued for SDL_PollEvent.

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

namespace fake {

// The handles the stand-in hands out; the log names them instead of
// printing addresses.
SDL_Window* const kWindow = reinterpret_cast<SDL_Window*>(0x1000);
SDL_Renderer* const kRenderer = reinterpret_cast<SDL_Renderer*>(0x2000);
SDL_Texture* const kTexture = reinterpret_cast<SDL_Texture*>(0x3000);

// Forgets the log, the failure, the queue and the hook.
void Reset();

// Every call since the last Reset, one line each, as "SDL_Name(arg, ...)".
const std::vector<std::string>& Calls();

// Makes the next call of `function` fail with SDL's error text `error`.
void Fail(const std::string& function, const std::string& error);

// Also writes each call, as it happens, to this file descriptor: a child
// process that ends inside the code under test leaves its log behind.
void TraceTo(int fd);

// Puts an event of this type at the back of SDL_PollEvent's queue.
void QueueEvent(Uint32 type);

// The name SDL_GetCurrentVideoDriver gives, null for none; "x11" after Reset.
// SDL_GetHint and SDL_getenv read the environment, as SDL does when no hint
// was set in code.
void UseVideoDriver(const char* name);

// The name and flags SDL_GetRendererInfo gives; "opengl" and
// SDL_RENDERER_ACCELERATED after Reset.
void UseRenderer(const char* name, Uint32 flags);

// The pixels passed to the last SDL_UpdateTexture.
const void* UploadedPixels();

// The calls a frame makes, for runs of millions of frames, too many to log.
enum class FrameCall { kPollEvent, kUpdateTexture, kRenderCopy, kRenderPresent };

// While a hook is set, those four calls go to it instead of to the log, and
// none of them fails. SDL_PollEvent calls it before it reads the queue, so
// that an event the hook queues is taken by that very call.
void HookFrameCalls(std::function<void(FrameCall)> hook);

}  // namespace fake
