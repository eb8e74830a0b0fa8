#!/usr/bin/env bash
# The program, its tests, its package and the project's own two commands on
# the Debian releases after this machine's: Debian 13 (trixie), with SDL
# 2.32, and unstable (sid), whose SDL 2 is sdl2-compat over SDL 3. Side by
# side, each in fresh copies of minimal systems of that release
# (debootstrap's minbase from this machine's own mirror, made once and kept:
# scripts/lib/testbed.sh). In one with the build's, the tests' and the
# checkers' packages installed by apt:
#   - the package built the Debian way (dpkg-buildpackage) from a clean copy
#     of the tree, which builds the program and its tests against that
#     release's SDL and runs the unit tests;
#   - the release's lintian on the source and binary packages (errors and
#     warnings fail), and its appstreamcli on the metainfo;
#   - the package's autopkgtest, in another throwaway copy;
#   - ./test.sh native in another copy of the tree, as a developer runs it
#     there: the format, the warnings of the release's g++ and clang, its
#     clang-tidy and cppcheck, the sanitized tests and the tests, the
#     end-to-end suite on the release's own Xvfb and sway and memcheck among
#     them (so the package's build is not tested again that way).
# These run in a network namespace of their own: they can fetch nothing,
# and no X server of this machine is within reach. And in a system with
# nothing but git and ca-certificates installed, the front door as a
# newcomer meets it: ./run.sh with no display, which installs what it needs
# from this machine's mirror, builds and starts the program, until its
# window is up, then Ctrl-C, and its screenshot (scripts/first-run.sh).
# A release whose packages cannot be had (its mirror unreachable, a package
# uninstallable that day) is reported as not run, with the tool's own line,
# and fails nothing; a failed build or test fails the part.
#   scripts/test/releases.sh [RELEASE...]   trixie and sid by default
# It needs root: debootstrap and chroot do.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
    echo "The releases check needs root (debootstrap, chroot): run it as root" >&2
    exit 1
fi
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/report.sh
. scripts/lib/side_by_side.sh
. scripts/lib/testbed.sh
. scripts/lib/tree.sh
ensure_packages "${RELEASES_PACKAGES[@]}"
report_start

releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(trixie sid)

# What each release's two systems get (scripts/lib/deps.sh).
packages=("${RELEASE_TESTBED_PACKAGES[@]}")
newcomer_packages=("${NEWCOMER_PACKAGES[@]}")
# What appstreamcli may say of the metainfo here: AppStream 1.0 asks for a
# homepage, which the project does not have (no domain, no hosting of its
# own: see the metainfo's comment). Its lintian reports that as the tag
# below, which is left out there; the validator's own run stands in for it,
# and fails on every other warning. (An override in the package would not
# do: Debian 12's lintian fails on a tag it does not know.)
appstream_accepted=url-homepage-missing
appstream_tag=appstream-metadata-validation-failed

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
deb_arch=$testbed_arch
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
    # The newcomer's system first, whose making is mostly debootstrap: the
    # other one's apt then runs while the other release makes its own.
    local newcomer='' newcomer_why=''
    testbed_make "$logs" --name newcomer "$suite" "${newcomer_packages[@]}" || status=$?
    if [ "$status" -eq 0 ]; then
        newcomer=$testbed_base
    elif [ "$status" -eq 2 ]; then
        newcomer_why="its packages cannot be had today: $testbed_why"
    else
        newcomer_why="making its system failed: ${testbed_why:-} (the whole log is $testbed_log)"
    fi
    status=0
    testbed_make "$logs" "$suite" "${packages[@]}" || status=$?
    if [ "$status" -eq 2 ]; then
        report_seconds=$((SECONDS - start)) not_run "$suite" "its packages cannot be had today: $testbed_why"
        return 0
    elif [ "$status" -ne 0 ]; then
        report_seconds=$((SECONDS - start)) fail "$suite" \
            "making its test system failed: ${testbed_why:-} (the whole log is $testbed_log)" || true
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
    copy_tree "$tree$src/quorvel3"
    tar -C "$tree$src" --exclude=quorvel3/debian -cJf "$tree$src/quorvel3_${version%-*}.orig.tar.xz" quorvel3

    local failed=()
    # step NAME WHAT COMMAND...: the check "RELEASE: WHAT" (report.sh's
    # logged_check), its log $logs/RELEASE-NAME.log; a failed one is named
    # by NAME in the release's verdict.
    step() {
        local name=$1 what=$2
        shift 2
        logged_check "$suite: $what" "$logs/$suite-$name.log" "$@" && return 0
        failed+=("$name")
        return 1
    }
    local env=(QUORVEL3_TIME_SCALE="${QUORVEL3_TIME_SCALE:-1}" DEB_BUILD_OPTIONS="parallel=$jobs")
    # COMMAND... in the system, offline, in its copy of the tree.
    run() { in_testbed --offline "$tree" chroot "$tree" "${testbed_env[@]}" "${env[@]}" env -C "$src/quorvel3" "$@"; }
    lintian_findings() {
        run lintian --version &&
            run lintian --allow-root --fail-on error,warning --info --suppress-tags "$appstream_tag" \
                "../quorvel3_${version}_$deb_arch.changes"
    }
    # Its own status says nothing here: the one accepted warning makes it 1.
    appstream_findings() {
        local findings
        findings=$(run appstreamcli validate --no-net desktop/invalid.quorvel3.quorvel3.metainfo.xml 2>&1) || true
        echo "$findings"
        ! grep -E '^[EW]:' <<<"$findings" | grep -v ": $appstream_accepted\$"
    }
    local built=''
    if step build "the package's build (dpkg-buildpackage), with the unit tests" \
        run dpkg-buildpackage -us -uc; then
        built=1
        if step lintian "lintian (errors and warnings fail; all but $appstream_tag)" \
            lintian_findings; then
            sed "s/^/$say   /" "$logs/$suite-lintian.log"
        fi
        # The check that stands in for the tag lintian leaves out.
        step appstream "appstreamcli validate (all but $appstream_accepted)" appstream_findings || true
        # autopkgtest's chroot server, as package.sh runs it: the copy is the
        # testbed, autopkgtest runs here.
        local bed=$work/$suite-autopkgtest
        testbed_copy "$bed"
        if step autopkgtest "autopkgtest, in a throwaway copy" \
            in_testbed --offline "$bed" autopkgtest --no-built-binaries \
            --output-dir "$logs/$suite-autopkgtest.out" \
            "$tree$src/quorvel3_${version}_$deb_arch.deb" "$tree$src/quorvel3/" -- chroot "$bed"; then
            sed "s/^/$say   /" "$logs/$suite-autopkgtest.out/summary"
        fi
        rm -rf "$bed"
    fi

    # ./test.sh native, in a checkout of its own in root's home, its checks
    # shown from the results file it writes them to (scripts/lib/report.sh).
    copy_tree "$tree/root/quorvel3"
    : >"$tree/root/native.results"
    if step native "./test.sh native" \
        in_testbed --offline "$tree" chroot "$tree" "${testbed_env[@]}" "${env[@]}" \
        QUORVEL3_RESULTS=/root/native.results /root/quorvel3/test.sh native; then
        report_rows <"$tree/root/native.results" | sed "s/^/$say   /"
    elif [ -n "$built" ]; then
        # The native checks stop at their first failed stage, which may come
        # before their tests: the package's build's end-to-end suite and
        # memcheck then still show how the program runs on this release.
        local obj
        obj=obj-$(in_chroot "$tree" dpkg-architecture -q DEB_HOST_GNU_TYPE)
        step e2e "the end-to-end suite of the package's build, on X and on Wayland" run "$obj/tests/e2e_tests" || true
        step memcheck "memcheck, of the package's build" run "$obj/tests/memcheck_tests" || true
    fi
    rm -rf "$tree"

    # The front door, in a fresh copy of the newcomer's system with a fresh
    # copy of the tree, its apt reaching the mirror.
    if [ -n "$newcomer" ]; then
        local door=$work/$suite-newcomer
        testbed_copy "$door" "$newcomer"
        testbed_online "$suite" "$door"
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
side_by_side_ended() {
    echo
    cat "$logs/$1.log"
    [ "$2" -eq 0 ] || fail "$1" "its run ended before its verdict, with status $2: its output is above" || true
}
side_by_side "${#releases[@]}" "$logs" run_release "${releases[@]}"

report_table "The releases"
