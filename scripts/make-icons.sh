#!/usr/bin/env bash
# Draws the icons with tools/icon.cpp and writes them as PNGs into
# desktop/icons/, where they are committed; with --check it writes nothing
# and fails if a committed icon differs from what the tool draws now, pixel
# for pixel (a change to the walk or the tool leaves the icons stale).
#   scripts/make-icons.sh [--check]
# It builds the tool in build/tools (the tools preset). Needs cmake, g++, SDL 2's development
# files and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/.."
check=no
case "${1:-}" in
'') ;;
--check) check=yes ;;
*) echo "usage: scripts/make-icons.sh [--check]" >&2; exit 2 ;;
esac

. scripts/lib/presets.sh
build=$(preset_dir tools)
cmake --preset tools >/dev/null
cmake --build "$build" --target quorvel3_icon >/dev/null

stale=0
for size in 48 128 256; do
    drawn=$build/quorvel3-$size.ppm
    icon=desktop/icons/quorvel3-$size.png
    "$build/tools/quorvel3_icon" "$size" "$drawn"
    if [ "$check" = yes ]; then
        # PNG back to PPM: the same header and pixels as the tool's, if equal.
        if ! convert "$icon" ppm:- | cmp -s - "$drawn"; then
            echo "$icon differs from what tools/icon.cpp draws: run scripts/make-icons.sh" >&2
            stale=1
        fi
    else
        # -strip: no timestamps in the file, so the same picture gives the same bytes.
        convert "$drawn" -strip "$icon"
        echo "Wrote $icon"
    fi
done
[ "$stale" -eq 0 ] || exit 1
[ "$check" = no ] || echo "The icons match what tools/icon.cpp draws."
