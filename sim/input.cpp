/*
 * Polls one SDL event per Update and latches a quit request.
 */
#include "sim/input.h"

#include "sdl/csdl.h"

CInput gInput;

void CInput::Update() {
    SDL_Event event;
    if (gSDL.PollEvent(&event) != 0 && event.type == SDL_QUIT) quit = true;
}

void CInput::Delay(Uint32 ms) { gSDL.Delay(ms); }
