#!/usr/bin/env bash
# The program, its package and the project's own two commands on the
# current Debian releases but this machine's own (testbed_releases in
# scripts/lib/testbed.sh, a line each), each on its own SDL. Side by side,
# each in fresh copies of minimal systems of that release (mmdebstrap's
# minbase from this machine's own mirror, made once and kept:
# scripts/lib/testbed.sh). In one with the build's, the tests' and the
# checkers' packages installed:
#   - the package made and read by scripts/check-package.sh, as the package
#     part does on this machine's release: built, reproducible by reprotest, the
#     release's lintian, validators and hardening-check on it;
#   - ./test.sh native in another copy of the tree, as a developer runs it
#     there: the format, the warnings of the release's g++ and clang, its
#     clang-tidy and cppcheck, the sanitized tests and the tests, the
#     end-to-end suite on the release's own Xvfb, sway and mutter, and
#     memcheck among them.
# These run in a network namespace of their own: they can fetch nothing,
# and no X server of this machine is within reach. Then the package
# installed, run and removed in copies of a minimal system of the release
# (scripts/lib/installed-package.sh, as the package part does). And in a
# system with nothing but git and ca-certificates installed, the front
# door as a newcomer meets it: ./run.sh with no display, which installs what
# it needs from this machine's mirror, builds and starts the program, until
# its window is up, then Ctrl-C, and its screenshot (scripts/first-run.sh).
# Every check is named by its release, and those run in a release's system
# are brought into this part's table. A release whose packages cannot be
# had (its mirror unreachable, a package uninstallable that day) is
# reported as not run, with the tool's own line, and fails nothing; a failed
# build or test fails the part.
#   scripts/test/releases.sh [RELEASE...]   by default all but this machine's
# It needs root: mmdebstrap, chroot and the namespaces do.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home releases
if [ "$(id -u)" -ne 0 ]; then
    echo "The releases check needs root (mmdebstrap, chroot, namespaces): run it as root" >&2
    exit 1
fi
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/installed-package.sh
. scripts/lib/logged.sh
. scripts/lib/native-build.sh
. scripts/lib/report.sh
. scripts/lib/side_by_side.sh
. scripts/lib/testbed.sh
. scripts/lib/time-scale.sh
. scripts/lib/tree.sh
report_start
# Every limit in the releases' systems is stretched by the multiplier, read
# there as here: a bad one stops the part now.
time_scale >/dev/null || exit 2
# Where the systems' mounts could not be kept to themselves, nothing here
# can run: said at once.
if ! testbed_isolation; then
    echo "The releases check cannot run here: $unavailable_why" >&2
    exit 1
fi
ensure_packages "${INSTALLED_CHECK_PACKAGES[@]}"
# The installed program's window test.
build_native e2e_tests

releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=("${testbed_others[@]}")

# What each release's two systems get (scripts/lib/deps.sh).
packages=("${RELEASE_TESTBED_PACKAGES[@]}")
newcomer_packages=("${NEWCOMER_PACKAGES[@]}")
logs=$PWD/build/releases
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d /tmp/quorvel3-releases.XXXXXX)
# However the script ends, the runs of the releases end with it. What each
# runs in its systems runs under unshare --kill-child, which takes all of it
# along when it is killed; its parent ignores SIGTERM, hence SIGKILL.
on_end 'side_by_side_stop KILL; rm -rf "$work"'
# Each release builds with half of the CPUs (at most 3: the machine may be
# shared).
jobs=$((($(nproc) + 1) / 2))
[ "$jobs" -le 3 ] || jobs=3

# SDL 2 as the release has it: its runtime package and version, and under
# it SDL 3 where the package is sdl2-compat.
sdl_of() {
    local tree=$1 line source
    line=$(in_chroot "$tree" dpkg-query -W -f '${Package} ${Version}' libsdl2-2.0-0)
    source=$(in_chroot "$tree" dpkg-query -W -f '${source:Package}' libsdl2-2.0-0)
    if [ "$source" = sdl2-compat ]; then
        line+=" (sdl2-compat, over SDL $(in_chroot "$tree" dpkg-query -W -f '${Version}' libsdl3-0 | sed 's/[+~-].*//'))"
    fi
    echo "$line"
}

# One release, from its kept system to its first run: each check recorded
# with the release's name, their logs in $logs/RELEASE-*.log.
run_release() {
    local suite=$1 start=$SECONDS status=0
    local say="$suite:"
    # The newcomer's system first, whose making is mostly downloads: the
    # other one's apt then runs while the other release makes its own.
    local newcomer='' newcomer_why=''
    testbed_make "$logs" --name newcomer "$suite" "${newcomer_packages[@]}" || status=$?
    if [ "$status" -eq 0 ]; then
        newcomer=$testbed_base
    elif [ "$status" -eq 2 ]; then
        newcomer_why="its packages cannot be had today: $unavailable_why"
    else
        newcomer_why="making its system failed: ${unavailable_why:-} (the whole log is $testbed_log)"
    fi
    status=0
    testbed_make "$logs" "$suite" "${packages[@]}" || status=$?
    if [ "$status" -eq 2 ]; then
        report_seconds=$((SECONDS - start)) not_run "$suite" "its packages cannot be had today: $unavailable_why"
        return 0
    elif [ "$status" -ne 0 ]; then
        report_seconds=$((SECONDS - start)) fail "$suite" \
            "making its test system failed: ${unavailable_why:-} (the whole log is $testbed_log)" || true
        return 0
    fi
    local tree=$work/$suite src=/srv/quorvel3
    testbed_copy "$tree"
    local sdl
    sdl=$(sdl_of "$tree")
    echo "$say its SDL: $sdl"
    echo "$say its g++ $(in_chroot "$tree" g++ -dumpfullversion)," \
        "$(in_chroot "$tree" clang-tidy --version | grep -m 1 -o 'LLVM version [0-9.]*')," \
        "$(in_chroot "$tree" cppcheck --version)"

    local failed=()
    # step NAME WHAT COMMAND...: the check "RELEASE: WHAT" (logged.sh's
    # logged --check), its log $logs/RELEASE-NAME.log; a failed one is named
    # by NAME in the release's verdict.
    step() {
        local name=$1 what=$2
        shift 2
        # Said as it starts: a step that writes only to its log would leave
        # the release's last line, the step it is at, the one before's.
        echo "$say $what: running"
        logged --check "$suite: $what" "$logs/$suite-$name.log" "$@" && return 0
        failed+=("$name")
        return 1
    }
    # The checks a run in the system wrote to its results file RESULTS
    # (a path in the system), each named by the release.
    bring_in() {
        report_import "$suite: " "$tree$1"
    }
    local env=(QUORVEL3_TIME_SCALE="${QUORVEL3_TIME_SCALE:-1}" DEB_BUILD_OPTIONS="parallel=$jobs")
    # COMMAND... in the system, offline, its results in RESULTS.
    #   run RESULTS COMMAND...
    run() {
        local results=$1
        shift
        : >"$tree$results"
        in_testbed --offline "$tree" chroot "$tree" "${testbed_env[@]}" "${env[@]}" \
            QUORVEL3_RESULTS="$results" "$@"
    }

    # The package, in a copy of the tree of its own; its steps' logs kept in
    # $logs/RELEASE-package/.
    copy_tree "$tree$src"
    step package "the package, made and read (scripts/check-package.sh)" \
        run /srv/package.results "$src/scripts/check-package.sh" /srv/package || true
    bring_in /srv/package.results
    [ ! -d "$tree/srv/package/logs" ] || cp -r "$tree/srv/package/logs" "$logs/$suite-package"
    installed_package_checks "$suite" "$tree/srv/package" "$logs" "$work" || failed+=(installed)

    # ./test.sh native, in a checkout of its own in root's home.
    copy_tree "$tree/root/quorvel3"
    step native "./test.sh native" run /root/native.results /root/quorvel3/test.sh native || true
    bring_in /root/native.results
    rm -rf "$tree"

    # The front door, in a fresh copy of the newcomer's system with a fresh
    # copy of the tree, its apt reaching the mirror.
    if [ -n "$newcomer" ]; then
        local door=$work/$suite-newcomer
        testbed_copy "$door" "$newcomer"
        testbed_online "$door"
        copy_tree "$door/root/quorvel3"
        if step first-run "the first run: ./run.sh with no display, its window, Ctrl-C, its screenshot" \
            in_testbed --archives "$testbed_archives" "$door" chroot "$door" "${testbed_env[@]}" \
            QUORVEL3_TIME_SCALE="${QUORVEL3_TIME_SCALE:-1}" /root/quorvel3/scripts/first-run.sh; then
            sed "s/^/$say   /" "$logs/$suite-first-run.log"
        fi
        rm -rf "$door"
    else
        report_seconds=0 not_run "$suite: the first run" "$newcomer_why"
    fi
    if [ ${#failed[@]} -eq 0 ]; then
        report_seconds=$((SECONDS - start)) pass "$suite" "every check passed, on $sdl"
    else
        report_seconds=$((SECONDS - start)) fail "$suite" "on $sdl, failed: ${failed[*]}" || true
    fi
}

# The releases side by side; the lines of each once it is done, as the two
# would interleave.
# Where each is, in this part's output, for test.sh's own lines.
[ ${#releases[@]} -lt 2 ] || side_by_side_running_now() { side_by_side_say_where "$logs" "" "$@"; }
side_by_side_ended() {
    # One release alone has written to this part's output as it went.
    [ ${#releases[@]} -lt 2 ] || {
        echo
        cat "$logs/$1.log"
    }
    [ "$2" -eq 0 ] || fail "$1" "its run ended before its verdict, with status $2: its output is above" || true
}
side_by_side "${#releases[@]}" "$logs" run_release "${releases[@]}"

report_table "The releases"
