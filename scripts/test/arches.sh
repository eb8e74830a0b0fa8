#!/usr/bin/env bash
# The program on other Debian architectures: those of the list in
# scripts/lib/sysroot.sh (ARCHES). For each, the program, the preloaded test
# libraries and the unit tests are cross-built with Debian's cross compiler
# against that architecture's own SDL, in a sysroot of its packages (of the
# release its line names), and run under qemu-user on this machine: the
# unit tests, then the native end-to-end suite with the cross-built program
# as its QUORVEL3_BINARY, which includes the window frozen at step 100 in
# the palette's given colours. Installs
# what is missing first; the machine's configuration is left as it is
# (scripts/lib/sysroot.sh says how). An architecture whose packages this
# machine's mirror cannot give today is reported not run, with apt's line.
#   scripts/test/arches.sh [ARCH...]   those architectures alone
#
# The sysroots and qemu are kept in $QUORVEL3_CACHE (scripts/lib/cache.sh),
# outside the source tree; delete them to start from nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home arches
. scripts/lib/deps.sh
. scripts/lib/cache.sh
. scripts/lib/ending.sh
. scripts/lib/logged.sh
. scripts/lib/testbed.sh
. scripts/lib/sysroot.sh
. scripts/lib/native-build.sh
. scripts/lib/report.sh
. scripts/lib/side_by_side.sh
report_start

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=("${ARCHES[@]}")
for arch in "${arches[@]}"; do
    if ! qemu_name "$arch" >/dev/null; then
        echo "arches.sh: no such architecture: $arch ($(arches_said))" >&2
        exit 2
    fi
done
cache=$QUORVEL3_CACHE
qemu_dir=$cache/qemu-user
logs=$PWD/build/arches/logs
jobs=$(($(nproc) < 6 ? $(nproc) : 6))
# Each of the cross-builds, which run side by side.
arch_jobs=$(((jobs + ${#arches[@]} - 1) / ${#arches[@]}))

# The native build installs what its tests need.
ensure_packages "${ARCHES_PACKAGES[@]}"
compilers=()
for arch in "${arches[@]}"; do compilers+=("$(cross_compiler "$arch")"); done
ensure_packages "${compilers[@]}"
mkdir -p "$cache" "$logs"
qemu_user "$logs" "$qemu_dir"

# The end-to-end tests, pointed at each architecture's program below.
build_native e2e_tests

# Everything about one architecture, to its verdict, as a check named by
# the architecture; a failure ends its subshell alone, before the verdict.
check_arch() {
    local arch=$1 start=$SECONDS
    local root=$cache/sysroot-$arch build=build/arches/$arch
    local qemu
    qemu=$qemu_dir/usr/bin/$(qemu_name "$arch")

    local got=0
    sysroot "$logs" "$arch" "$root" "${SYSROOT_PACKAGES[@]}" || got=$?
    if [ "$got" -eq 2 ]; then
        report_seconds=$((SECONDS - start)) not_run "$arch" "its packages cannot be had today: $unavailable_why"
        return 0
    fi
    [ "$got" -eq 0 ] || return "$got"

    echo "$arch: cross-building in $build"
    # What runs the architecture's programs here, for CMake as for the unit
    # tests below.
    local emulator=$PWD/$build/qemu-with-sysroot
    qemu_launcher "$emulator" "$qemu" "$root" "$arch"
    logged "configuring for $arch" "$logs/configure-$arch.log" cmake --preset cross -B "$build" \
        -DQUORVEL3_ARCH="$arch" -DQUORVEL3_SYSROOT="$root" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator"
    logged "building for $arch" "$logs/build-$arch.log" cmake --build "$build" -j "$arch_jobs" \
        --target quorvel3 quorvel3_frame_counter quorvel3_fixed_rand quorvel3_signal_probe \
        unit_tests
    file -b "$build/quorvel3" | cut -d, -f1-2 | sed "s/^/$arch: quorvel3 is /"

    check "$arch: unit tests under $(basename "$qemu")" \
        "$emulator" "$build/tests/unit_tests"

    # The program's environment, handed to it alone through qemu, never to
    # the suite's own Xvfb: the sysroot's GL drivers. The suite's environment
    # gets what it passes on to the program and takes away where a test
    # needs it gone (SDL's render driver, for the dummy driver's check).
    local drivers launcher
    # dpkg's own table names the folder of ARCH's libraries.
    drivers=$root/usr/lib/$(arch_query "$arch" DEB_HOST_MULTIARCH)/dri
    launcher="$emulator -E LIBGL_DRIVERS_PATH=$drivers"
    local suite=()
    # GL under qemu is slow: Mesa's llvmpipe compiles its shaders for the
    # emulated processor. An architecture whose line says so keeps it, the
    # renderer SDL picks; elsewhere SDL's software renderer draws into the
    # window's own surface.
    if ! arch_keeps_gl "$arch"; then
        suite=(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
    fi
    # A client and a server of two byte orders: MIT-SHM's images would mix
    # them, and a Wayland compositor could not read the client's messages.
    if [ "$(arch_query "$arch" DEB_HOST_ARCH_ENDIAN)" != "$(dpkg-architecture -q DEB_BUILD_ARCH_ENDIAN)" ]; then
        suite+=(QUORVEL3_XVFB_ARGS="-extension MIT-SHM" QUORVEL3_OTHER_BYTE_ORDER=1)
    fi
    # The window cases on the displays its line names, the rest of the
    # suite whole; what is left out is said so, with the line's reason.
    local filter='OnX.*:WithoutDisplay.*' display shown=()
    while read -r display; do
        filter+=":Displays/OnDisplay.*/$display"
        shown+=("$display")
    done < <(arch_displays "$arch")
    report_seconds=0 skip "$arch: end-to-end window cases on the displays but ${shown[*]}" \
        "under qemu-user its line in scripts/lib/sysroot.sh runs them on ${shown[*]}: on X the program's own code shows what differs between machines, and on Wayland a case takes minutes"
    # Where the list says why the program cannot draw through GL here, the
    # case in which it must off the displays (SDL's offscreen driver's) is
    # left out too, and said so.
    local why
    if why=$(arch_no_gl "$arch"); then
        filter+="-WithoutDisplay.AnUnseenDriverAskedForByNameRuns"
        report_seconds=0 skip "$arch: end-to-end tests that draw through GL off the displays (WithoutDisplay.AnUnseenDriverAskedForByNameRuns)" "$why"
    fi
    local cases=(--gtest_filter="$filter")
    # The program is emulated: the suite skips the event flood, which would
    # take many minutes.
    check "$arch: end-to-end tests under $(basename "$qemu")" \
        env "${suite[@]}" QUORVEL3_BINARY="$PWD/$build/quorvel3" \
        QUORVEL3_PRELOAD_DIR="$PWD/$build/tests/preload" QUORVEL3_LAUNCHER="$launcher" \
        QUORVEL3_EMULATED=1 "$native_build/tests/e2e_tests" "${cases[@]}"
    report_seconds=$((SECONDS - start)) pass "$arch" "the whole of it: sysroot, build and tests"
}

# The architectures side by side, each with its own log, shown whole once
# it is done.
echo "Architectures: ${arches[*]}, side by side; each one's output follows once it is done"
# Where each is, in this part's output, for test.sh's own lines.
[ ${#arches[@]} -lt 2 ] || side_by_side_running_now() { side_by_side_say_where "$logs" "" "$@"; }
side_by_side_ended() {
    # One architecture alone has written to this part's output as it went.
    [ ${#arches[@]} -lt 2 ] || {
        echo
        echo "=== $1"
        cat "$logs/$1.log"
    }
    [ "$2" -eq 0 ] || report_seconds=$3 fail "$1" "see its output above" || true
}
on_end side_by_side_stop
side_by_side "${#arches[@]}" "$logs" check_arch "${arches[@]}"

report_table "The architectures"
