# shellcheck shell=bash disable=SC2154 # testbed.sh's and native-build.sh's, which the caller sources
# Sourced by the package and releases parts: the tests of the installed
# package, the same on every release, each in a throwaway copy of a minimal
# Debian of that release (mmdebstrap's minbase and nothing else, made once
# and kept by scripts/lib/testbed.sh), so that no test can change it:
#   installed_package_checks SUITE DIR LOGS WORK
#       with the package that scripts/check-package.sh left in DIR:
#       - that apt-get alone installs what the program needs to open its
#         window: the package alone installed, then the end-to-end window
#         test of this machine's native build (scripts/lib/native-build.sh, built
#         by the caller) on this machine's X display, with the copy's
#         /usr/games/quorvel3 and its libraries run in the copy;
#       - the package's autopkgtest (debian/tests), with autopkgtest's
#         chroot server;
#       - piuparts' install, remove and purge test, by this machine's
#         piuparts in the copy (--existing-chroot).
#       Each check is named "SUITE: ..."; the logs go to LOGS, the copies
#       to the folder WORK, which the caller removes. Returns 1
#       when one failed. A minimal system that cannot be had today is
#       reported as not run. With no package in DIR (its build failed,
#       which check-package.sh reported), there is nothing to test.
# Run from the top of the tree. Needs root,
# scripts/lib/deps.sh's INSTALLED_CHECK_PACKAGES, and
# scripts/lib/testbed.sh, native-build.sh and report.sh (with logged.sh) sourced.

installed_package_checks() {
    local suite=$1 dir=$2 logs=$3 work=$4 made=0 failed=0
    local version arch deb tree
    version=$(dpkg-parsechangelog -l debian/changelog -S Version)
    arch=$(dpkg-architecture -q DEB_HOST_ARCH)
    deb=quorvel3_${version}_$arch.deb
    [ -f "$dir/$deb" ] || return 0
    testbed_make "$logs" --name minbase "$suite" || made=$?
    if [ "$made" -eq 2 ]; then
        not_run "$suite: the installed package" "a minimal $suite cannot be had today: $unavailable_why"
        return 0
    elif [ "$made" -ne 0 ]; then
        fail "$suite: the installed package" \
            "making a minimal $suite failed: ${unavailable_why:-} (the whole log is $testbed_log)" || true
        return 1
    fi
    local bare=$testbed_base archives=$testbed_archives
    work=$work/installed-$suite
    mkdir -p "$work"

    # In a copy of the minimal system, apt installs what is asked for, and
    # forgets packages the mirror no longer has.
    tree=$work/minimal
    installed_copy "$tree"
    cp "$dir/$deb" "$tree/tmp/"
    if logged --check "$suite: apt-get alone installs ./$deb in a minimal Debian" "$logs/$suite-minimal.log" \
        installed_apt "$tree" install -y -q "./tmp/$deb"; then
        installed_apt "$tree" autoclean -qq
        grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$logs/$suite-minimal.log" | sed "s/^/$suite:   /" || true
        # The display is this machine's, the program and its libraries the
        # copy's.
        check "$suite: the installed program, there: its window test" \
            in_testbed --x11 --archives "$archives" "$tree" \
            env QUORVEL3_LAUNCHER="chroot $tree" QUORVEL3_BINARY=/usr/games/quorvel3 \
            "$native_build/tests/e2e_tests" \
            --gtest_filter='Displays/OnDisplay.ShowsThePatternAtTheCentreAndClosesLikeAWindow/x' || failed=1
    else
        failed=1
    fi
    rm -rf "$tree"

    # autopkgtest's chroot server: the copy is the testbed, autopkgtest
    # itself runs here. unshare's server would need root's subordinate IDs in
    # /etc/subuid, and schroot's a chroot defined in /etc/schroot; null's,
    # run in the copy, would put autopkgtest and Python into the system under
    # test. This one lacks only the revert that a throwaway copy stands in
    # for.
    tree=$work/autopkgtest
    installed_copy "$tree"
    if logged --check "$suite: autopkgtest, in a minimal Debian" "$logs/$suite-autopkgtest.log" \
        in_testbed --archives "$archives" "$tree" autopkgtest --no-built-binaries \
        --env="QUORVEL3_TIME_SCALE=${QUORVEL3_TIME_SCALE:-1}" --output-dir "$logs/$suite-autopkgtest.out" "$dir/$deb" "$dir/source/quorvel3/" -- chroot "$tree"; then
        sed "s/^/$suite:   /" "$logs/$suite-autopkgtest.out/summary" || true
    else
        failed=1
    fi
    installed_apt "$tree" autoclean -qq || true
    rm -rf "$tree"

    # In a mount namespace of its own, so that what it mounts goes with it
    # (testbed_unshare, as the copies' own).
    # debconf in unstable keeps a folder of its own in its cache, which
    # piuparts' later releases know as debconf's and Debian 12's takes for
    # one left behind.
    tree=$work/piuparts
    installed_copy "$tree"
    if logged --check "$suite: piuparts: install, remove and purge, in a minimal Debian" "$logs/$suite-piuparts.log" \
        testbed_unshare --pid --fork --kill-child --mount-proc \
        piuparts --existing-chroot="$tree" --keep-sources-list --no-upgrade-test \
        --ignore=/var/cache/debconf/tmp.ci/ --tmpdir="$work" "$dir/$deb"; then
        grep -m 1 -oE 'PASS: .*' "$logs/$suite-piuparts.log" | sed "s/^/$suite:   /" || true
    else
        failed=1
    fi
    rm -rf "$work"
    return "$failed"
}

# Within installed_package_checks, whose suite, bare and archives they use:
# a throwaway copy of the minimal system in TREE, its apt reaching the
# mirror and its package lists read.
installed_copy() {
    testbed_copy "$1" "$bare"
    testbed_online "$1"
    installed_apt "$1" update -qq
}

# apt-get ARG... in the copy TREE, keeping what it downloads beside the
# kept systems.
installed_apt() {
    local tree=$1
    shift
    in_testbed --archives "$archives" "$tree" chroot "$tree" "${testbed_env[@]}" \
        apt-get -o APT::Keep-Downloaded-Packages=true "$@"
}
