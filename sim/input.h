#pragma once

#include <SDL.h>

// The event pump: one event per Update, and a flag that stays set once the
// user has asked to quit.
class CInput {
public:
    CInput() : quit(false) {}

    void Update();
    bool QuitRequested() const { return quit; }
    void Delay(Uint32 ms);

private:
    bool quit;
};

extern CInput gInput;
