#!/usr/bin/env bash
# Soak test: the real program on SDL's software renderer, without a display,
# for a million frames, its resident memory sampled every 100,000 frames. The
# memory must stay flat. tests/preload/frame_counter.cpp, preloaded into the program,
# counts the frames, takes the samples and ends the run with a quit.
#   tests/soak.sh [FRAMES [EVERY]]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/presets.sh
ensure_build_tools

frames=${1:-1000000}
every=${2:-100000}
# Growth allowed from the first sample to the last: a few pages of allocator
# slack. A leak of one byte a frame would add about 1 MB over a million.
tolerance_kb=256

build=$(preset_dir soak)
cmake --preset soak >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel3 quorvel3_frame_counter >/dev/null

echo "Soak: $frames frames on SDL's software renderer, VmRSS every $every frames"
log=$(mktemp)
on_end 'rm -f "$log"'
status=0
SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software \
    QUORVEL3_RSS_EVERY="$every" QUORVEL3_QUIT_AFTER="$frames" \
    LD_PRELOAD="$build/tests/preload/quorvel3_frame_counter.so" \
    "$build/quorvel3" 2>&1 | tee "$log" || status=$?

samples=$(grep -c '^frame ' "$log" || true)
first=$(awk '/^frame / { print $4; exit }' "$log")
last=$(awk '/^frame / { kb = $4 } END { print kb }' "$log")
counted=$(awk '/^frames: / { print $2 }' "$log")

failures=()
[ "$status" -eq 0 ] || failures+=("the program ended with status $status")
[ "${counted:-0}" -gt "$frames" ] || failures+=("it ran ${counted:-0} frames, not past $frames")
[ "$samples" -eq $((frames / every)) ] || failures+=("$samples samples, not $((frames / every))")
if [ "$samples" -gt 0 ] && [ $((last - first)) -gt "$tolerance_kb" ]; then
    failures+=("VmRSS grew by $((last - first)) kB, more than $tolerance_kb kB")
fi

if [ ${#failures[@]} -gt 0 ]; then
    printf 'Soak FAILED: %s\n' "${failures[@]}"
    exit 1
fi
echo "Soak passed: VmRSS $first kB at frame $every, $last kB at frame $frames" \
    "($((last - first)) kB apart), status 0"
