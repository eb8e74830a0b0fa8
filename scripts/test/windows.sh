#!/usr/bin/env bash
# Cross-builds quorvel3.exe for 64-bit Windows with mingw-w64, against SDL 2
# cross-built from Debian's own source of it, and checks the real exe under
# Wine on a virtual X display. Installs what is missing first.
#
# SDL and the Wine prefix are built once and kept in $QUORVEL3_CACHE
# (scripts/lib/cache.sh), outside the source tree; delete that folder to
# start from nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home windows
. scripts/lib/deps.sh
. scripts/lib/cache.sh
. scripts/lib/ending.sh
. scripts/lib/sdl-source.sh
. scripts/lib/logged.sh
. scripts/lib/native-build.sh
. scripts/lib/presets.sh
. scripts/lib/report.sh
. scripts/lib/time-scale.sh
. scripts/lib/xvfb.sh
report_start

toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
cache=$QUORVEL3_CACHE

# The native build installs the rest of what its tests need.
ensure_packages "${WINDOWS_PACKAGES[@]}"
build=$(preset_dir windows)
logs=$build/logs
mkdir -p "$cache" "$logs"

sdl_build "$logs" mingw "for mingw" cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF
sdl_prefix=$(sdl_prefix mingw)

echo "quorvel3.exe: building in $build, and its zip"
logged "configuring quorvel3 for Windows" "$logs/configure.log" cmake --preset windows \
    -DCMAKE_PREFIX_PATH="$sdl_prefix" -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2"
logged "building quorvel3.exe" "$logs/build.log" cmake --build "$build" -j "$(nproc)"
rm -f "$build"/quorvel3-*.zip
logged "making the zip" "$logs/zip.log" cmake --build "$build" --target package
zips=("$build"/quorvel3-*.zip)
zip=${zips[0]}

# The native end-to-end tests, pointed at the exe below.
build_native e2e_tests

# The zip unpacked into an empty folder: the exe runs from there with only
# what the zip holds.
unpacked=$build/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
exe=$unpacked/quorvel3.exe

# Checks of the files themselves; any failure ends the run here.
expected="LICENSE README.md SDL2.dll quorvel3.exe"
contents=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | sort | paste -sd ' ')
[ "$contents" = "$expected" ] || fail "the zip holds $expected" "it holds $contents"
pass "the zip holds $expected"
# The cell grid lives on the main thread's stack: the linker must have reserved what
# the build says it needs (QUORVEL3_STACK in its cache).
needed=$(cmake -N -L "$build" | sed -n 's/^QUORVEL3_STACK:STRING=//p')
reserve=$(LC_ALL=C x86_64-w64-mingw32-objdump -p "$exe" | awk '$1 == "SizeOfStackReserve" { print $2 }')
[ "$((16#${reserve:-0}))" = "${needed:-none}" ] ||
    fail "the stack reserve is the ${needed:-(missing)} bytes the build asks for" "SizeOfStackReserve is 0x${reserve:-(missing)}"
pass "the stack reserve is the $needed bytes the build asks for" "SizeOfStackReserve 0x$reserve"

# A Wine prefix of our own. A crashing program would start winedbg, which
# waits for ever: it is turned off, and so are the .NET and HTML installers
# that a new prefix would ask for.
export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Wine's server outlives the programs by a few seconds; waited for at the
# end, rather than killed, as other runs may share the prefix.
# And the virtual display of wineboot below, if it still runs.
settle_limit=$(time_scaled 60)
xvfb_pid=
wine_settle() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    timeout "$settle_limit" wineserver -w 2>/dev/null || true
    wine_server_dir_gone
}
# The server's folder in the temporary folder outlives it, its lock in it:
# Wine 10 makes it as wine-XXXXXX in TMPDIR and names it in the prefix
# (wineserver). Once no server listens there (its socket gone), nothing of
# this run is left.
wine_server_dir_gone() {
    local name dir
    name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
    [[ $name =~ ^wine-[[:alnum:]]+$ ]] || return 0
    dir=${TMPDIR:-/tmp}/$name
    [ -d "$dir" ] && [ -O "$dir" ] && [ -z "$(find "$dir" -name socket)" ] || return 0
    rm -rf "$dir"
}
on_end wine_settle
if [ ! -f "$cache/wine.complete" ]; then
    echo "Wine: making the prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    # wineboot opens windows: it gets a virtual display of its own
    # (scripts/lib/xvfb.sh) until all it started has ended, each within 5
    # minutes on a quiet machine.
    limit=$(time_scaled 300)
    xvfb_start || fail "a virtual display for wineboot" "Xvfb did not start"
    DISPLAY=$xvfb_display logged "wineboot" "$logs/wineboot.log" timeout "$limit" wineboot -i
    DISPLAY=$xvfb_display logged "the end of what wineboot started" "$logs/wineboot-end.log" \
        timeout "$limit" wineserver -w
    kill "$xvfb_pid"
    wait "$xvfb_pid" || true
    xvfb_pid=
    touch "$cache/wine.complete"
fi
# Wine links the prefix's Desktop, Documents and the like to the home it was
# made in, which for a prefix made before the parts had homes of their own
# is the user's: folders of the prefix's own instead, so that nothing run
# there reaches a home.
while IFS= read -r -d '' link; do
    rm "$link"
    mkdir "$link"
done < <(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -print0)

# Every end-to-end check that applies to the exe, run through Wine on the
# suite's own displays; the suite skips, and says why, those that apply to
# a Linux program only. gtest's summary closes each run. Two runs, the
# displays' first, with Wine's server waited for between them: it outlives
# its last program by some seconds, with the desktop its first one had, and
# a program started on a display just after one started with none (the
# WithoutDisplay cases) shows no window there (seen on 2027-01-03 with
# Debian 12's Wine 8.0: Displays/OnDisplay.SigintEndsTheRunAsAQuit/x found
# none within its 120 s right after WithoutDisplay.VideoFailures..., and
# passed right after an X test).
on_wine=(env QUORVEL3_BINARY="$exe" QUORVEL3_LAUNCHER=wine QUORVEL3_PROGRAM_OS=windows)
check "end-to-end tests of quorvel3.exe under Wine, on the displays" \
    "${on_wine[@]}" "$native_build/tests/e2e_tests" --gtest_filter='-WithoutDisplay.*' || true
timeout "$settle_limit" wineserver -w 2>/dev/null || true
check "end-to-end tests of quorvel3.exe under Wine, with no display" \
    "${on_wine[@]}" "$native_build/tests/e2e_tests" --gtest_filter='WithoutDisplay.*' || true

report_table "Windows"
