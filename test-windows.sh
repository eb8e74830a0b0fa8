#!/usr/bin/env bash
# Cross-builds quorvel3.exe for 64-bit Windows with mingw-w64, against SDL 2
# cross-built from Debian's own source of it, and checks the real exe under
# Wine on a virtual X display. Installs what is missing first.
#
# SDL and the Wine prefix are built once and kept in $cache, outside the
# source tree; delete that folder to start from nothing.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
. tools/sdl-source.sh

sdl_version=2.26.5
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel3
export QUORVEL3_CACHE=$cache
sdl_prefix=$cache/sdl2-mingw-$sdl_version
build=build/windows
logs=$PWD/$build/logs

# The cross compiler; Debian's source of SDL (dpkg-dev); Wine and the X
# libraries it loads at run time; a virtual display and the tools that look
# at the window; a native compiler and Xlib for the close helper.
ensure_packages g++-mingw-w64-x86-64 cmake make dpkg-dev \
    wine wine64 libgl1 libgl1-mesa-dri libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 \
    libxcomposite1 libxinerama1 libxxf86vm1 \
    xvfb x11-utils x11-apps xdotool imagemagick g++ libx11-dev
mkdir -p "$cache" "$logs"

# Runs a command with its output in a log; on failure names the step and
# shows the end of the log.
logged() {
    local what=$1 log=$logs/$2.log
    shift 2
    if ! "$@" >"$log" 2>&1; then
        echo "test-windows.sh: $what failed; the end of $log:"
        tail -n 40 "$log"
        exit 1
    fi
}

build_sdl() {
    local src=$cache/sdl2-src
    rm -rf "$src" "$sdl_prefix"
    logged "fetching SDL's source" sdl-source sdl_source "$sdl_version" "$src/SDL2-$sdl_version"
    local top=$src/SDL2-$sdl_version

    logged "configuring SDL" sdl-configure cmake -S "$top" -B "$src/build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
    logged "building SDL" sdl-build cmake --build "$src/build" -j "$(nproc)"
    logged "installing SDL" sdl-install cmake --install "$src/build"
    touch "$sdl_prefix/.complete"
    rm -rf "$src"
}

if [ -f "$sdl_prefix/.complete" ]; then
    echo "SDL $sdl_version for mingw: reusing $sdl_prefix"
else
    echo "SDL $sdl_version for mingw: building into $sdl_prefix"
    build_sdl
fi

echo "quorvel3.exe: building in $build"
logged "configuring quorvel3 for Windows" configure cmake -S . -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$sdl_prefix" \
    -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL3_WERROR=ON
logged "building quorvel3.exe" build cmake --build "$build" -j "$(nproc)"
exe=$build/quorvel3.exe
cp "$sdl_prefix/bin/SDL2.dll" "$build/"

close_helper=$build/wm-delete-window
logged "building the close helper" close-helper \
    g++ -std=c++17 -O1 -I. -o "$close_helper" tools/wm-delete-window.cpp tests/xdisplay.cpp -lX11

# A virtual display of our own, and everything started on it ended on exit.
tmp=$(mktemp -d)
xvfb_pid=
run_pid=
cleanup() {
    if [ -n "$run_pid" ]; then kill "$run_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        timeout 30 wineserver -k 2>/dev/null || true
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the pipe.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$logs/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 60 display_number <"$tmp/display"; then
    echo "test-windows.sh: Xvfb did not start; see $logs/xvfb.log"
    exit 1
fi
export DISPLAY=:$display_number

# A Wine prefix of our own. A crashing program would start winedbg, which
# waits for ever: it is turned off, and so are the .NET and HTML installers
# that a new prefix would ask for.
export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
if [ ! -f "$cache/wine.complete" ]; then
    echo "Wine: making the prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    logged "wineboot" wineboot timeout 300 wineboot -i
    logged "waiting for wineboot" wineserver-wait timeout 300 wineserver -w
    touch "$cache/wine.complete"
fi

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# The cell grid lives on main's stack: the linker must have reserved 2 MiB.
reserve=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '$1 == "SizeOfStackReserve" { print $2 }')
if [ "$reserve" = 0000000000200000 ]; then
    pass "stack reserve is 2 MiB"
else
    fail "stack reserve is 2 MiB (SizeOfStackReserve: ${reserve:-missing})"
fi

# A normal run: the window, its picture, and a close as a window manager
# sends it. The timeout only stops a program that never ends.
timeout 300 wine "$exe" >"$tmp/stdout" 2>"$logs/run.stderr" &
run_pid=$!
window=
deadline=$((SECONDS + 120))
while [ -z "$window" ] && kill -0 "$run_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name '^Quorvel 3$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || sleep 0.2
done
if [ -n "$window" ]; then
    pass "a window titled \"Quorvel 3\" appears"
elif kill -0 "$run_pid" 2>/dev/null; then
    fail "a window titled \"Quorvel 3\" appears (none within 120 s)"
else
    fail "a window titled \"Quorvel 3\" appears (the program ended first)"
fi

if [ -n "$window" ]; then
    size=$(xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }')
    if [ "$size" = 640x480 ]; then
        pass "client area is 640x480"
    else
        fail "client area is 640x480 (got $size)"
    fi
else
    fail "client area is 640x480 (no window)"
fi

# The picture: black, with the ant's trail near the centre in at most two
# colours. The ant needs over a million steps to reach the edge of the
# central half, so however fast the machine, early frames qualify.
# shot_verdict sets $verdict and $trail (the trail's larger side) and
# returns 0 when the picture is right, 1 when it has no trail yet, 2 when
# it is wrong.
shot_verdict() {
    local shot=$1 colours black nonblack box w h x y
    trail=0
    colours=$(convert "$shot" -format %c histogram:info:- | sed -nE 's/^ *([0-9]+): .* (#[0-9A-F]{6}).*/\1 \2/p')
    black=$(awk '$2 == "#000000" { print $1 }' <<<"$colours")
    nonblack=$(awk '$2 != "#000000"' <<<"$colours" | wc -l)
    if [ "$nonblack" -eq 0 ]; then
        verdict="no trail"
        return 1
    fi
    if [ "$nonblack" -gt 2 ]; then
        verdict="$nonblack colours besides black"
        return 2
    fi
    if [ "${black:-0}" -lt $((640 * 480 * 9 / 10)) ]; then
        verdict="only ${black:-0} black pixels"
        return 2
    fi
    # The box around what is not black; the black border makes the trim
    # measure against black whatever the corners are.
    box=$(convert "$shot" -bordercolor black -border 1 -format '%@' info:)
    IFS='x+' read -r w h x y <<<"$box"
    x=$((x - 1)) y=$((y - 1))
    trail=$((w > h ? w : h))
    verdict="trail ${w}x${h} at $x,$y, colours besides black: $nonblack"
    if [ "$x" -lt 160 ] || [ "$y" -lt 120 ] || [ $((x + w)) -gt 480 ] || [ $((y + h)) -gt 360 ]; then
        verdict="$verdict: reaches out of the central half"
        return 2
    fi
}

if [ -n "$window" ]; then
    # Lets the trail grow to a dozen cells while the picture stays right; a
    # slow machine that gets less far in the minute still passes.
    deadline=$((SECONDS + 60))
    while :; do
        status=0
        if xwd -silent -id "$window" | convert xwd:- "$tmp/shot.png"; then
            shot_verdict "$tmp/shot.png" || status=$?
        else
            verdict="xwd could not take the picture"
            status=1
        fi
        [ "$status" -eq 2 ] && break
        [ "$status" -eq 0 ] && [ "$trail" -ge 12 ] && break
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.5
    done
    cp "$tmp/shot.png" "$logs/shot.png" 2>/dev/null || true
    if [ "$status" -eq 0 ]; then
        pass "the field is black with the trail at its centre ($verdict)"
    else
        fail "the field is black with the trail at its centre ($verdict; see $logs/shot.png)"
    fi
else
    fail "the field is black with the trail at its centre (no window)"
fi

status=0
if [ -n "$window" ]; then
    "$close_helper" "$window" || echo "test-windows.sh: sending WM_DELETE_WINDOW failed"
    deadline=$((SECONDS + 60))
    while kill -0 "$run_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    if kill -0 "$run_pid" 2>/dev/null; then
        timeout 30 wineserver -k || true
        wait "$run_pid" || true
        status="still running 60 s after the close"
    else
        wait "$run_pid" || status=$?
    fi
    run_pid=
    if [ "$status" = 0 ]; then
        pass "closing the window ends the program with status 0"
    else
        fail "closing the window ends the program with status 0 (status: $status)"
    fi
else
    timeout 30 wineserver -k || true
    wait "$run_pid" || status=$?
    run_pid=
    fail "closing the window ends the program with status 0 (no window; status: $status)"
fi
if [ ! -s "$tmp/stdout" ]; then
    pass "nothing on standard output"
else
    fail "nothing on standard output (got: $(head -c 200 "$tmp/stdout"))"
fi

# SDL that cannot start: one line naming the call, and status 1.
status=0
SDL_VIDEODRIVER=nosuchdriver timeout 120 wine "$exe" >"$tmp/stdout" 2>"$logs/error.stderr" || status=$?
# The C runtime writes text mode: each line ends in CR LF. grep counts a
# last line without its line end too.
lines=$(tr -d '\r' <"$tmp/stdout" | grep -c '' || true)
first=$(head -n 1 "$tmp/stdout" | tr -d '\r')
if [ "$lines" -eq 1 ] && [[ $first == "Error in CSDL::Init : "?* ]]; then
    pass "no video driver: one line \"$first\""
else
    fail "no video driver: one line \"Error in CSDL::Init : ...\" (got $lines lines: $(head -c 200 "$tmp/stdout"))"
fi
if [ "$status" -eq 1 ]; then
    pass "no video driver: status 1"
else
    fail "no video driver: status 1 (got $status)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
