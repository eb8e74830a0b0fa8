#pragma once

#include "display/color.h"

// The colours of the cell states, indexed by state: black for 0, and for each
// other state an opaque colour drawn at random, new on every run. The caller
// owns the array and frees it with delete[].
CColor* MakePalette();
