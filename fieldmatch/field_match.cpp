#include "field_match.h"

#include <cstdio>
#include <memory>
#include <set>

#include "sim/turmite.h"

namespace {

const std::uint32_t kBlack = 0x000000;
const std::uint32_t kRgbMask = 0xFFFFFF;

// On the heap: a grid is 1.2 MB. Zeroed on creation.
struct CField {
    CGrid grid;
};

// The colour each state is drawn in, under one guess at the run's palette.
struct CGuess {
    std::uint32_t colour[kStates];
    long wrong;  // cells whose pixel is not their state's colour
};

std::string Hex(std::uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", unsigned(colour));
    return text;
}

// The palettes the picture allows: state 0 is black, and the other two
// colours are what the picture shows besides black, in either order. Either
// may be black too, or both the same.
std::vector<CGuess> Guesses(const std::set<std::uint32_t>& others) {
    const std::vector<std::uint32_t> c(others.begin(), others.end());
    std::vector<CGuess> guesses;
    if (c.empty()) guesses.push_back({{kBlack, kBlack, kBlack}, 0});
    if (c.size() == 1) {
        guesses.push_back({{kBlack, c[0], c[0]}, 0});
        guesses.push_back({{kBlack, c[0], kBlack}, 0});
        guesses.push_back({{kBlack, kBlack, c[0]}, 0});
    }
    if (c.size() == 2) {
        guesses.push_back({{kBlack, c[0], c[1]}, 0});
        guesses.push_back({{kBlack, c[1], c[0]}, 0});
    }
    return guesses;
}

// The colours the picture shows besides black that are neither of the given
// two, as "#RRGGBB, #RRGGBB"; empty when there are none.
std::string Strays(const std::set<std::uint32_t>& others, const std::uint32_t given[2]) {
    std::string strays;
    for (std::uint32_t colour : others)
        if (colour != given[0] && colour != given[1])
            strays += (strays.empty() ? "" : ", ") + Hex(colour);
    return strays;
}

// The match under the given colours of states 1 and 2, or, with none given,
// under each palette the picture allows.
CFieldMatch Match(int width, int height, const std::vector<std::uint32_t>& pixels,
                  const std::uint32_t* given) {
    CFieldMatch result;
    if (width != kFieldWidth || height != kFieldHeight) {
        result.reason = "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                        ", not " + std::to_string(kFieldWidth) + "x" + std::to_string(kFieldHeight);
        return result;
    }
    if (pixels.size() != std::size_t(kFieldWidth) * kFieldHeight) {
        result.reason = "the picture has " + std::to_string(pixels.size()) + " pixels, not " +
                        std::to_string(kFieldWidth * kFieldHeight);
        return result;
    }
    auto at = [&pixels](int x, int y) {
        return pixels[std::size_t(y) * kFieldWidth + std::size_t(x)] & kRgbMask;
    };

    std::set<std::uint32_t> others;
    long not_black = 0;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x)
            if (at(x, y) != kBlack) {
                others.insert(at(x, y));
                ++not_black;
            }
    if (given != nullptr) {
        const std::string strays = Strays(others, given);
        if (!strays.empty()) {
            result.reason = "the picture shows " + strays + ", where states 1 and 2 are " +
                            Hex(given[0]) + " and " + Hex(given[1]);
            return result;
        }
    } else if (others.size() > 2) {
        result.reason = std::to_string(others.size()) + " colours besides black, where the field";
        result.reason += " has at most 2 (" + Hex(*others.begin()) + ", " +
                         Hex(*std::next(others.begin())) + ", " +
                         Hex(*std::next(others.begin(), 2)) + ", ...)";
        return result;
    }

    // Every cell starts black. Each step changes one cell, so each guess's
    // count of wrong cells follows the walk one cell at a time.
    std::vector<CGuess> guesses =
        given != nullptr ? std::vector<CGuess>{{{kBlack, given[0], given[1]}, 0}} : Guesses(others);
    for (CGuess& guess : guesses) guess.wrong = not_black;
    auto field = std::make_unique<CField>();
    CAnt ant = kStartAnt;
    long step = 0;
    long fewest = not_black, fewest_step = 0;
    const CGuess* closest = &guesses.front();
    for (;;) {
        for (const CGuess& guess : guesses) {
            if (guess.wrong == 0) {
                result.step = step;
                return result;
            }
            if (guess.wrong < fewest) {
                fewest = guess.wrong, fewest_step = step;
                closest = &guess;
            }
        }
        if (!OnField(ant)) break;
        const int x = ant.x, y = ant.y;
        const int before = field->grid[x][y];
        const CChange change = Step(field->grid, ant, kRule);
        ++step;
        const std::uint32_t pixel = at(x, y);
        for (CGuess& guess : guesses)
            guess.wrong +=
                long(pixel != guess.colour[change.state]) - long(pixel != guess.colour[before]);
    }
    result.reason = "no step of the " + std::to_string(step) +
                    "-step walk gives this picture; the closest is step " +
                    std::to_string(fewest_step) + ", with " + std::to_string(fewest) +
                    " cells wrong (states 1 and 2 as " + Hex(closest->colour[1]) + " and " +
                    Hex(closest->colour[2]) + ")";
    return result;
}

}  // namespace

CFieldMatch MatchField(int width, int height, const std::vector<std::uint32_t>& pixels) {
    return Match(width, height, pixels, nullptr);
}

CFieldMatch MatchFieldInColours(int width, int height, const std::vector<std::uint32_t>& pixels,
                                std::uint32_t colour1, std::uint32_t colour2) {
    const std::uint32_t given[2] = {colour1 & kRgbMask, colour2 & kRgbMask};
    return Match(width, height, pixels, given);
}

namespace {

// The next number of a PPM header, after white space and comments.
bool HeaderNumber(std::istream& in, long* number) {
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            in.get();
        } else {
            break;
        }
    }
    return static_cast<bool>(in >> *number);
}

}  // namespace

bool ReadPpm(std::istream& in, int* width, int* height, std::vector<std::uint32_t>* pixels,
             std::string* error) {
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6') {
        *error = "not a binary PPM (it does not start with P6)";
        return false;
    }
    long w = 0, h = 0, maxval = 0;
    if (!HeaderNumber(in, &w) || !HeaderNumber(in, &h) || !HeaderNumber(in, &maxval)) {
        *error = "the PPM header is cut short or not numbers";
        return false;
    }
    const long kMaxSide = 1L << 15;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        *error = "the PPM is " + std::to_string(w) + "x" + std::to_string(h);
        return false;
    }
    if (maxval != 255) {
        *error = "the PPM's maxval is " + std::to_string(maxval) + ", not 255";
        return false;
    }
    in.get();  // the one white-space character that ends the header

    std::vector<unsigned char> bytes(std::size_t(w) * std::size_t(h) * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        *error = "the PPM has " + std::to_string(in.gcount()) + " bytes of pixels, not " +
                 std::to_string(bytes.size());
        return false;
    }
    pixels->resize(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 |
                       bytes[3 * i + 2];
    *width = int(w);
    *height = int(h);
    return true;
}
