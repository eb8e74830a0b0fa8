#pragma once

// What the tools that draw the walk share: the field with the ant on it, as
// the program starts it, and pictures of it in fixed colours, written as
// binary PPMs. The program draws two of its colours at random on every run;
// these pictures use state 0 black, 1 amber, 2 sky blue.

#include <memory>
#include <string>
#include <vector>

#include "sim/turmite.h"

struct CRgb {
    unsigned char r, g, b;
};

constexpr CRgb kPictureColours[kStates] = {{0, 0, 0}, {255, 176, 0}, {0, 160, 255}};

// On the heap, as a grid is 1.2 MB: every cell 0, the ant at the centre,
// facing up.
struct CWalk {
    CGrid grid;
    CAnt ant;
};
std::unique_ptr<CWalk> StartWalk();

// The whole field, row by row, three bytes a cell.
std::vector<unsigned char> FieldPixels(const CWalk& walk);

// Writes width × height pixels of three bytes each; says why on stderr and
// returns false when it cannot.
bool WritePpm(const std::string& path, int width, int height,
              const std::vector<unsigned char>& pixels);
