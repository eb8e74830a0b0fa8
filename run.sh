#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts Quorvel 3.
# With no display at all, runs it on a virtual one and, on Ctrl-C, saves a
# screenshot of the window.
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")"
. tools/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
program="$PWD/$build/quorvel3"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set):"
echo "running Quorvel 3 on a virtual display instead."
ensure_packages xvfb xauth libgl1-mesa-dri x11-apps imagemagick

# Xvfb picks a free display number and writes it to the file.
number_file=$(mktemp)
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
if [ ! -s "$number_file" ]; then
    echo "Xvfb did not start." >&2
    exit 1
fi
export DISPLAY=":$(cat "$number_file")"
rm -f "$number_file"

# Its own session, so that Ctrl-C reaches this script alone, which takes the
# screenshot before it asks the program to quit.
setsid "$program" "$@" &
app=$!
stopping=
trap 'stopping=1' INT TERM
echo "Running on display $DISPLAY. Press Ctrl-C to stop and save a screenshot."

status=0
wait "$app" || status=$?
if [ -n "$stopping" ]; then
    shot="$here/quorvel3-$(date +%Y%m%d-%H%M%S).png"
    if xwd -silent -name "Quorvel 3" | convert xwd:- "png:$shot"; then
        echo "Screenshot saved: $shot"
    else
        echo "Could not take a screenshot of the window." >&2
    fi
    kill -TERM "$app" 2>/dev/null || true
    status=0
    wait "$app" || status=$?
fi
kill -TERM "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
exit "$status"
