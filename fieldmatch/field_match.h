#pragma once

// Whether a picture is exactly the field after some step of the walk: the
// walk from the centre, stepped with the program's own Step, state 0 black
// and states 1 and 2 in the run's two colours, which are found from the
// picture itself or given.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct CFieldMatch {
    long step = -1;      // the first step after which the field is the picture; -1 if none
    std::string reason;  // why none, when there is none
    bool Matched() const { return step >= 0; }
};

// `pixels` are 0xRRGGBB, row by row; any higher bits are ignored.
CFieldMatch MatchField(int width, int height, const std::vector<std::uint32_t>& pixels);

// The same with the colours of states 1 and 2 given, 0xRRGGBB: the picture
// must show those and no others, so a palette in the wrong byte order fails.
CFieldMatch MatchFieldInColours(int width, int height, const std::vector<std::uint32_t>& pixels,
                                std::uint32_t colour1, std::uint32_t colour2);

// A binary PPM (P6, maxval 255) as 0xRRGGBB pixels, row by row. Returns false
// and says why in `error` when the file is not one.
bool ReadPpm(std::istream& in, int* width, int* height, std::vector<std::uint32_t>* pixels,
             std::string* error);
