#include "display/color.h"

#include <limits>
#include <new>

// Where the screen's buffer lies decides how fast it is uploaded.
//
// SDL's software renderer copies the buffer into the texture's pixels one
// 2,560-byte row at a time with memcpy, and glibc's memcpy does rows that
// long with REP MOVSB. On AMD Zen 3 that instruction runs about ten times
// slower when the destination lies 1 to 31 bytes after the source, counting
// modulo 4 KiB only: it seems to take the two for an overlapping copy. A
// plain new[] of 1.2 MB is a fresh mapping whose data start 16 bytes into a
// page, and the texture's pixels, an aligned allocation of the same kind
// inside SDL, start 32 (or 64) bytes into one: 16 bytes apart, right in that
// window. The whole frame ran 3.4 times slower than the same SDL calls made
// on a page-aligned buffer (OpenGL, where Mesa does the upload its own way,
// lost a few percent there too). Half a page from the start of a page is as far
// as an array can be from where such blocks begin, whatever their alignment.
namespace {

constexpr std::size_t kPage = 4096;  // the period of that address comparison
constexpr std::size_t kOffset = kPage / 2;
constexpr std::align_val_t kPageAlignment{kPage};

}  // namespace

void* CColor::operator new[](std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - kOffset) throw std::bad_array_new_length();
    return static_cast<unsigned char*>(::operator new[](size + kOffset, kPageAlignment)) + kOffset;
}

void CColor::operator delete[](void* p) noexcept {
    if (p == nullptr) return;
    ::operator delete[](static_cast<unsigned char*>(p) - kOffset, kPageAlignment);
}
