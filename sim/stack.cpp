#include "sim/stack.h"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sim/turmite.h"

namespace {

// What the frame loop needs besides the grid, below the stack in use when
// main starts: the rest of its frame, and what SDL and the GL driver take
// below it each frame. About 40 KiB with Mesa's llvmpipe and with SDL's
// software renderer, found by lowering `ulimit -s` until the program
// crashed; the rest is room.
constexpr rlim_t kBesideGrid = 256 * 1024;

// How much of the main thread's stack is in use here: from the top of its
// mapping, above the arguments and the environment, down to this frame,
// which is what the limit is held against. 0 where that is not known;
// nothing where this is not the main thread, whose stack alone grows.
bool StackInUse(rlim_t* used) {
    // The frame's own address, not a local's: AddressSanitizer may keep
    // locals on a stack of its own, outside the thread's (its runtime does
    // by default in Debian 13's compilers).
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    *used = 0;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() < 7 || line.compare(line.size() - 7, 7, "[stack]") != 0) continue;
        std::uintmax_t low = 0, high = 0;
        if (std::sscanf(line.c_str(), "%jx-%jx", &low, &high) != 2) return true;
        if (here < low || here >= high) return false;
        *used = rlim_t(high - here);
        return true;
    }
    return true;
}

}  // namespace

void EnsureStack() {
    rlim_t used = 0;
    if (!StackInUse(&used)) return;
    const rlim_t needed = used + sizeof(CGrid) + kBesideGrid;
    rlimit limit = {};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return;  // nothing to go by: as it was
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
        std::printf(
            "Error in EnsureStack : the stack may grow to %llu KiB at most (its hard "
            "limit, ulimit -Hs), and the frame loop needs %llu KiB\n",
            static_cast<unsigned long long>(limit.rlim_max / 1024),
            static_cast<unsigned long long>((needed + 1023) / 1024));
        std::exit(1);
    }
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = needed;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
        std::printf(
            "Error in EnsureStack : the stack's soft limit (ulimit -s) is %llu KiB, the "
            "frame loop needs %llu KiB, and raising it failed\n",
            static_cast<unsigned long long>(soft / 1024),
            static_cast<unsigned long long>((needed + 1023) / 1024));
        std::exit(1);
    }
}

#else

void EnsureStack() {}

#endif
