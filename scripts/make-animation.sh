#!/usr/bin/env bash
# Makes docs/walk.gif, the ant's whole walk from the empty field to its exit:
# tools/walkanimation.cpp draws the pictures with the program's own Step,
# ImageMagick turns each into a GIF, and gifsicle joins them, keeping of each
# only what changed. Installs what is missing first.
#   scripts/make-animation.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/presets.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${ANIMATION_PACKAGES[@]}"
# The convert on PATH must be ImageMagick's, the one the package brings.
ensure_tools convert

frames=300
delay=4   # hundredths of a second a picture: the walk takes 12 s
hold=300  # on the last picture, before the walk starts again
out=docs/walk.gif

build=$(preset_dir tools)
cmake --preset tools >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel3_walkanimation >/dev/null

work=$(mktemp -d)
on_end 'rm -rf "$work"'
"$build/tools/quorvel3_walkanimation" "$work" "$frames"

# One ImageMagick thread per process, and a process per CPU.
find "$work" -name 'frame-*.ppm' -print0 |
    MAGICK_THREAD_LIMIT=1 xargs -0 -P "$(nproc)" -n 10 mogrify -format gif
pictures=("$work"/frame-*.gif)
last=$((${#pictures[@]} - 1))
gifsicle --merge -O3 --loopcount=forever --delay "$delay" "${pictures[@]:0:last}" \
    --delay "$hold" "${pictures[last]}" -o "$out"
echo "$out: ${#pictures[@]} pictures, $(stat -c %s "$out") bytes"
