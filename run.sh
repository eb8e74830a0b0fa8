#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
#   ./run.sh --web   builds the page instead and serves it (scripts/run-web.sh)
# With no display at all, runs it on a virtual one and, on Ctrl-C, saves a
# screenshot of the window. Whatever ends this script (Ctrl-C, kill, a closed
# terminal, the program's own end) ends the virtual display and the program
# with it.
# A program that runs it, rather than a person, names a file in
# QUORVEL3_RUN_DATA: what its lines tell a person goes there too, as
# KEY=VALUE lines added as each is known: title (the window's), display
# (the virtual one's, :N) and screenshot (its path).
set -euo pipefail
here=$(pwd)
case ${QUORVEL3_RUN_DATA:-} in
"" | /*) ;;
*) QUORVEL3_RUN_DATA=$here/$QUORVEL3_RUN_DATA ;;
esac
run_data() { [ -z "${QUORVEL3_RUN_DATA:-}" ] || printf '%s=%s\n' "$1" "$2" >>"$QUORVEL3_RUN_DATA"; }
cd "$(dirname "$0")"

# The browser build: build the page and serve it on this machine.
if [ "${1:-}" = --web ]; then
    shift
    exec scripts/run-web.sh "$@"
fi

. scripts/lib/ending.sh
say_if_deaf_to_ctrl_c "kill $$ stops it as Ctrl-C would."
# What this script starts, for the cleanup to end. The trap is set before
# anything is started, so nothing can outlive the script. A closed terminal
# leaves nobody to look at a screenshot, or at output; Ctrl-C or kill
# before the program runs stop there.
xvfb_pid=
xvfb_number_file=
app=
cleanup() {
    local pid
    for pid in $app $xvfb_pid; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -z "$xvfb_number_file" ] || rm -f "$xvfb_number_file"
}
on_end cleanup

. scripts/lib/deps.sh
. scripts/lib/presets.sh
. scripts/lib/xvfb.sh
# Every preset builds below build/: a read-only checkout is told so before
# anything is installed.
ensure_build_folder build
ensure_build_tools
ensure_window_decorations
build=$(preset_dir release)
program=$build/quorvel3

# Said before a first build, and after a later one only when the sources had
# changed: a build with nothing to do takes a second or two.
built_before=$(stat -c %y "$program" 2>/dev/null || true)
[ -n "$built_before" ] ||
    echo "Building the program in $build: some seconds the first time, under a minute on a slow machine."
cmake --preset release >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel3 >/dev/null
[ -z "$built_before" ] || [ "$(stat -c %y "$program")" = "$built_before" ] ||
    echo "Built the program again in $build: its sources had changed."
# Its window's title, as the build read it from the program's header.
title=$(cat "$build/window-title")
run_data title "$title"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set):"
echo "running $title on a virtual display instead."
ensure_tools "${XVFB_TOOLS[@]}" xwd convert

# The display in a session of its own, like the program below: only this
# script hears Ctrl-C, and ends the two in order.
if ! xvfb_start; then
    echo "Xvfb did not start." >&2
    exit 1
fi
export DISPLAY=$xvfb_display
# Mesa's shader cache in the checkout, not in ~/.cache: this display is the
# script's own.
export MESA_SHADER_CACHE_DIR="$PWD/build/mesa-shader-cache"

setsid "$program" "$@" &
app=$!
# From here Ctrl-C and kill take the screenshot before they ask the program
# to quit; they interrupt the wait below.
stopping=
on_stop 'stopping=1'
# Named once Ctrl-C would take the screenshot.
run_data display "$DISPLAY"
echo "Running on display $DISPLAY. Press Ctrl-C to stop and save a screenshot."

status=0
wait "$app" || status=$?
if [ -n "$stopping" ]; then
    shot="$here/quorvel3-$(date +%Y%m%d-%H%M%S).png"
    # SDL makes the window again once it starts its renderer (one made
    # without GL is remade with it): Ctrl-C pressed as soon as the first one
    # is up may come while neither is, and a moment later the second is.
    dump=$build/screenshot.xwd took=
    for _ in {1..25}; do
        if xwd -silent -name "$title" >"$dump" 2>/dev/null; then
            took=1
            break
        fi
        sleep 0.2
    done
    if [ -z "$took" ]; then
        echo "Could not take a screenshot of the window: no window titled \"$title\" on $DISPLAY." >&2
    elif convert xwd:- "png:$shot" <"$dump"; then
        run_data screenshot "$shot"
        echo "Screenshot saved: $shot"
    else
        echo "Could not take a screenshot of the window: ImageMagick's convert failed." >&2
    fi
    rm -f "$dump"
    kill -TERM "$app" 2>/dev/null || true
    status=0
    wait "$app" || status=$?
fi
app=
exit "$status"
