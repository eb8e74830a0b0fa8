#!/usr/bin/env bash
# Makes the Debian package the way docs/packaging.md tells users to
# (dpkg-buildpackage, which runs the unit tests), twice, in two copies of the
# source tree in different folders and at different times, and checks:
#   - that the two builds are byte-identical;
#   - lintian on the packages and on the source package (errors and
#     warnings fail), the desktop entry (desktop-file-validate), the
#     AppStream metainfo (appstreamcli), the manual page (man --warnings)
#     and the committed icons (scripts/make-icons.sh --check);
#   - that Depends names SDL 2's runtime package and the GL it loads, and no
#     development package; hardening-check on the program;
#   - in throwaway copies of a minimal Debian of this machine's release
#     (debootstrap's minbase, from this machine's own mirror, made once and
#     kept by scripts/lib/testbed.sh, as the releases part's systems are):
#     that apt-get alone installs
#     what the program needs to open its window (the end-to-end window test
#     of the native build, scripts/lib/native.sh, run in the copy), the
#     package's autopkgtest (debian/tests), and piuparts' install, remove and
#     purge test.
# Nothing is installed into this machine but the tools the checks use. It
# needs root: debootstrap, chroot and piuparts do.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
    echo "The package check needs root (debootstrap, chroot, piuparts): run it as root" >&2
    exit 1
fi
. scripts/lib/deps.sh
. scripts/lib/cache.sh
. scripts/lib/ending.sh
. scripts/lib/logged.sh
. scripts/lib/native.sh
. scripts/lib/report.sh
. scripts/lib/side_by_side.sh
. scripts/lib/testbed.sh
. scripts/lib/tree.sh
report_start
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
native_tests e2e_tests

# Where the package puts what, and what it is named.
metainfo=usr/share/metainfo/invalid.quorvel3.quorvel3.metainfo.xml
desktop_entry=usr/share/applications/quorvel3.desktop
program=usr/games/quorvel3
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
debs=("quorvel3_${version}_${arch}.deb" "quorvel3-dbgsym_${version}_${arch}.deb")
changes=quorvel3_${version}_${arch}.changes

work=$(mktemp -d)
# The logs of each step, kept after the run.
logs=$PWD/build/package-check
rm -rf "$logs"
mkdir -p "$logs"
cleanups=("rm -rf '$work'" side_by_side_stop)
on_end 'for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}"; done'

# Builds the package in a fresh copy of the sources at $1/NAME, so that the
# build leaves nothing in the tree; the .debs land in $1, not beside the tree.
build_package() {
    copy_tree "$1/$2"
    logged "dpkg-buildpackage in $1/$2" "$logs/build-$2.log" env -C "$1/$2" dpkg-buildpackage -us -uc -b
}

echo "Building the package twice, side by side: in two folders, the second begun some seconds after the first"
# Other names and depths on purpose: no path may end up in the package, nor
# the time. Side by side, as each build runs on one CPU (dpkg-buildpackage
# builds in parallel only when told to, as a user's build is not).
build_one() {
    case $1 in
    first) build_package "$work/first" quorvel3 ;;
    second)
        sleep 2
        build_package "$work/second/deeper" quorvel3-"$version"
        ;;
    esac
}
built=0
side_by_side_ended() {
    [ "$2" -eq 0 ] || { cat "$logs/builds/$1.log"; built=1; }
}
side_by_side 2 "$logs/builds" build_one first second
[ "$built" -eq 0 ] || exit 1
first=$work/first
second=$work/second/deeper
for deb in "${debs[@]}"; do
    sums=$(cd "$first" && sha256sum "$deb")$'\n'$(cd "$second" && sha256sum "$deb")
    echo "$sums"
    if [ "$(cut -d ' ' -f 1 <<<"$sums" | uniq | wc -l)" -ne 1 ]; then
        echo "Where they differ:"
        rm -rf "$work/first.x" "$work/second.x"
        dpkg-deb --raw-extract "$first/$deb" "$work/first.x"
        dpkg-deb --raw-extract "$second/$deb" "$work/second.x"
        diff -r --brief "$work/first.x" "$work/second.x" || true
        fail "$deb is reproducible" "the two builds differ"
    fi
    pass "$deb is reproducible" "the two builds are byte-identical"
done
deb=$first/${debs[0]}
echo "Package: $deb"

# As root, as the part runs: lintian's note of that says nothing of the
# package.
lintian=(lintian --allow-root --fail-on error,warning --info)
check "lintian, on what was built" "${lintian[@]}" "$first/$changes"
# The source package too, which is where lintian reads debian/control and
# debian/copyright in full (the DEP-5 paragraphs, say). dpkg-source wants the
# upstream tarball beside the tree: the tree without debian/.
source=$work/source
copy_tree "$source/quorvel3"
tar -C "$source" --exclude=quorvel3/debian -cJf "$source/quorvel3_${version%-*}.orig.tar.xz" quorvel3
(cd "$source" && dpkg-source --build quorvel3 >/dev/null)
check "lintian, on the source package" "${lintian[@]}" "$source/quorvel3_$version.dsc"

root=$work/root
dpkg-deb --extract "$deb" "$root"
# It exits 0 on hints too; any word from it fails the check.
findings=$(desktop-file-validate "$root/$desktop_entry" 2>&1) || true
if [ -n "$findings" ]; then
    echo "$findings"
    fail "desktop-file-validate" "$(tail -n 1 <<<"$findings")"
fi
pass "desktop-file-validate"
# Info-level notes pass (the ID's domain is one AppStream cannot know);
# warnings and errors fail.
status=0
findings=$(appstreamcli validate --no-net "$root/$metainfo" 2>&1) || status=$?
echo "$findings"
if [ "$status" -ne 0 ] || grep -qE '^[EW]:' <<<"$findings"; then
    fail "appstreamcli validate" "warnings or errors (status $status)"
fi
pass "appstreamcli validate"
findings=$(man --warnings -l "$root/usr/share/man/man6/quorvel3.6.gz" 2>&1 >/dev/null) || true
if [ -n "$findings" ]; then
    echo "$findings"
    fail "man --warnings" "$(tail -n 1 <<<"$findings")"
fi
pass "man --warnings"
check "the committed icons are the ones drawn" scripts/make-icons.sh --check

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
grep -qE '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends" ||
    fail "Depends names SDL 2's runtime package" "no libsdl2-2.0-0 in it"
pass "Depends names SDL 2's runtime package" libsdl2-2.0-0
grep -qE '(^|, )libgl1( |,|$)' <<<"$depends" ||
    fail "Depends names the GL that SDL loads at run time" "no libgl1 in it"
pass "Depends names the GL that SDL loads at run time" libgl1
! grep -q -- '-dev\b' <<<"$depends" ||
    fail "Depends names no development package" "$(grep -o -- '[^ ,]*-dev\b' <<<"$depends" | tr '\n' ' ')"
pass "Depends names no development package"

# The protections the build has always had must hold; the others are shown.
hardening=$(hardening-check "$root/$program") || true
echo "$hardening"
required=("Position Independent Executable" "Stack protected" "Fortify Source functions"
    "Read-only relocations" "Immediate binding")
for protection in "${required[@]}"; do
    grep -q "^ $protection: yes" <<<"$hardening" ||
        fail "hardening-check: $protection" "$(grep "^ $protection:" <<<"$hardening" || echo "not named")"
done
pass "hardening-check on /$program" "${required[*]}"
# hardening-check sees stack clash protection only in the probe loop GCC
# emits for a frame of variable size, and finds no IBT and SHSTK mark since
# bookworm's own start files (crt1.o, crti.o) carry none, so it says
# "unknown" and "no" here, as it does for bookworm's own programs. What the
# flags are for is checked in the code itself: the grid's 1.2 MB frame is
# probed a page at a time, never opened with one sub, and functions begin
# with endbr64.
if [ "$arch" = amd64 ]; then
    disassembly=$(objdump -d --no-show-raw-insn "$root/$program")
    if grep -qE 'sub +\$0x[0-9a-f]{6,},%rsp' <<<"$disassembly" ||
        ! grep -qE 'orq +\$0x0,\(%rsp\)' <<<"$disassembly"; then
        fail "/$program probes its big frame a page at a time" "it opens a frame of a megabyte or more without probing it"
    fi
    pass "/$program probes its big frame a page at a time"
    grep -q endbr64 <<<"$disassembly" ||
        fail "/$program begins its functions with endbr64" "none: built without -fcf-protection"
    pass "/$program begins its functions with endbr64"
else
    skip "/$program's frame probes and endbr64" "read in amd64's code only, and this is $arch"
fi

# The tests of the installed package, each in a throwaway copy of a minimal
# Debian of this machine's own release, made once with debootstrap from this
# machine's own mirror and kept (scripts/lib/testbed.sh, the same systems
# as the releases part's), with nothing installed in it but minbase: so no
# test can change it. The packages the tests download are kept beside it.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
made=0
testbed_make "$logs" --name bare "$suite" || made=$?
if [ "$made" -ne 0 ]; then
    fail "the test system" "making a minimal $suite failed: ${testbed_why:-} (the whole log is $testbed_log)"
fi
echo "Test system: $testbed_base"

# A throwaway copy of it in $1, its apt reaching the mirror.
new_testbed() {
    testbed_copy "$1"
    testbed_online "$suite" "$1"
}

# Runs COMMAND... here, in namespaces of their own in which the copy TREE has
# /proc, /dev and the kept packages mounted (scripts/lib/testbed.sh's
# in_testbed), and with --x11 this machine's X sockets too. Those mounts, and
# any process left behind, end with it.
#   in_copy [--x11] TREE COMMAND...
in_copy() {
    in_testbed --archives "$testbed_archives" "$@"
}

# apt in a copy: installs what is asked for, and forgets packages the mirror
# no longer has.
apt_in_copy() {
    local tree=$1
    shift
    in_copy "$tree" chroot "$tree" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o APT::Keep-Downloaded-Packages=true "$@"
}

echo "The package alone, in a minimal Debian: apt-get install ./${debs[0]}"
tree=$work/minimal
new_testbed "$tree"
cp "$deb" "$tree/tmp/"
apt_in_copy "$tree" update -qq
logged "apt-get install ./${debs[0]} in a minimal Debian" "$logs/minimal.log" \
    apt_in_copy "$tree" install -y -q "./tmp/${debs[0]}"
pass "apt-get alone installs it in a minimal Debian" \
    "$(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$logs/minimal.log")"
apt_in_copy "$tree" autoclean -qq
# The native build's window test, with the copy's /usr/games/quorvel3 run in
# the copy: the display is this machine's, the program and its libraries the
# copy's.
gtest_check "the installed program, there: its window test" \
    in_copy --x11 "$tree" env QUORVEL3_LAUNCHER="chroot $tree" QUORVEL3_BINARY="/$program" \
    "$native_build/tests/e2e_tests" \
    --gtest_filter='OnX.ShowsThePatternAtTheCentreAndClosesLikeAWindow'
rm -rf "$tree"

# autopkgtest's chroot server: the copy is the testbed, autopkgtest itself
# runs here. unshare's server would need root's subordinate IDs in
# /etc/subuid, and schroot's a chroot defined in /etc/schroot; null's, run in
# the copy, would put autopkgtest and Python into the system under test. This
# one lacks only the revert that a throwaway copy stands in for.
echo "autopkgtest, in a minimal Debian"
tree=$work/autopkgtest
new_testbed "$tree"
apt_in_copy "$tree" update -qq
logged autopkgtest "$logs/autopkgtest.log" in_copy "$tree" autopkgtest --no-built-binaries \
    --output-dir "$logs/autopkgtest.out" "$deb" "$source/quorvel3/" -- chroot "$tree"
pass "autopkgtest, in a minimal Debian" "$(awk '{ print $1 " " $2 }' "$logs/autopkgtest.out/summary" | paste -sd ' ')"
apt_in_copy "$tree" autoclean -qq
rm -rf "$tree"

echo "piuparts: install, remove and purge, in a minimal Debian"
# In a mount namespace of its own too, so that what it mounts goes with it.
tree=$work/piuparts
new_testbed "$tree"
logged piuparts "$logs/piuparts.log" unshare --mount --pid --fork --kill-child --mount-proc -- \
    piuparts --existing-chroot="$tree" --keep-sources-list --no-upgrade-test --tmpdir="$work" "$deb"
pass "piuparts: install, remove and purge, in a minimal Debian" \
    "$(grep -m 1 -oE '(PASS|FAIL): .*' "$logs/piuparts.log")"

report_table "The package"
