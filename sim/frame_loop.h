#pragma once

#include "display/color.h"

// The walk in the window: the grid zeroed and the ant at the centre, then one
// frame after another until the user asks to quit. Each frame takes one step
// while the ant is on the field and paints the cell it changed with
// palette[state], takes one event and presents the whole buffer. Once the ant
// has left, frames go on with no step, and the last picture stays.
//
// The screen must have its buffer, cleared, and it stays open afterwards:
// start-up and teardown are the caller's.
void RunFrameLoop(const CColor* palette);
