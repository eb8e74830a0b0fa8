#!/usr/bin/env bash
# The Debian package made and read on the system this runs on, whichever
# release that is (the package part runs it here, the releases part in a
# system of each other release):
#   - made the way docs/packaging.md tells users to (dpkg-buildpackage,
#     which runs the unit tests), then made again by reprotest, Debian's
#     check of reproducibility, with what reprotest can vary here varied
#     (the build's path and its depth, the time, the environment, the order
#     of files, the locale, the time zone, the umask, the CPUs, the kernel's
#     name, and without the unit tests: DEB_BUILD_OPTIONS=nocheck, as
#     leaving them out must change no byte either), and the two
#     byte-identical;
#   - the release's lintian on the packages and on the source package
#     (errors and warnings fail), desktop-file-validate on the desktop entry,
#     appstreamcli on the AppStream metainfo, man --warnings on the manual
#     page, and the committed icons against what tools/icon.cpp draws;
#   - Depends naming SDL 2's runtime package and the GL it loads, and no
#     development package; hardening-check on the program, and on amd64 its
#     frame probes and endbr64 in its code.
# OUT gets the first build's packages and .changes, the source package with
# its tree in OUT/source/quorvel3, and every step's log in OUT/logs; the
# tests of the installed package take them from there
# (scripts/lib/installed-package.sh). The checks go to the results file
# (scripts/lib/report.sh); the status is 0 when all of them passed.
#   scripts/check-package.sh OUT
# Installs what is missing (scripts/lib/deps.sh's PACKAGE_CHECK_PACKAGES).
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: scripts/check-package.sh OUT" >&2
    exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/logged.sh
. scripts/lib/report.sh
. scripts/lib/tree.sh
report_start
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"

# Where the package puts what, and what it is named.
metainfo=usr/share/metainfo/invalid.quorvel3.quorvel3.metainfo.xml
desktop_entry=usr/share/applications/quorvel3.desktop
program=usr/games/quorvel3
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
debs=("quorvel3_${version}_${arch}.deb" "quorvel3-dbgsym_${version}_${arch}.deb")
changes=quorvel3_${version}_${arch}.changes
# What appstreamcli may say of the metainfo: AppStream 1.0 (Debian 13 on)
# asks for a homepage, which the project does not have (no domain, no
# hosting of its own: see the metainfo's comment). Its lintian reports that
# as the tag below, which is left out there; the validator's own run stands
# in for it, and fails on every other warning. (An override in the package
# would not do: Debian 12's lintian, which has no such tag, fails on a tag
# it does not know, as it does when told to leave one out.)
appstream_accepted=url-homepage-missing
appstream_tag=appstream-metadata-validation-failed

logs=$out/logs
rm -rf "$logs" "$out/source" "$out"/quorvel3*_"$version"_*
mkdir -p "$logs"
work=$(mktemp -d)
on_end 'rm -rf "$work"'

# Builds the package in a fresh copy of the sources at $1/NAME, so that the
# build leaves nothing in the tree; the .debs land in $1, not beside the tree.
#   build_package DIR NAME
build_package() {
    copy_tree "$1/$2"
    logged "dpkg-buildpackage in $1/$2" "$logs/build-$2.log" \
        env -C "$1/$2" dpkg-buildpackage -us -uc -b
}

echo "Building the package, then again by reprotest, with what it can vary varied"
first=$work/first
build_package "$first" quorvel3
# reprotest's control build is that one: its packages alone, and the empty
# source-root reprotest's own builds leave beside theirs.
control=$work/control
mkdir -p "$control/source-root"
(cd "$first" && cp "${debs[@]}" "$control/")
# All of reprotest's variations but these: user_group needs users of the
# machine's own to build as (made by nothing here), and domain_host a user
# namespace (unshare -r), which a chroot refuses.
vary=(--vary=-user_group "--vary=environment.variables+=DEB_BUILD_OPTIONS=nocheck")
if ! userns=$(LC_ALL=C unshare -r --uts true 2>&1); then
    echo "Not varying the host and domain name: unshare -r, as reprotest makes its names, says: $userns"
    vary+=(--vary=-domain_host)
fi
second=$work/second/deeper
copy_tree "$second/quorvel3-$version"
status=0 begun=$SECONDS
env -C "$second" LC_ALL=C reprotest --verbosity 1 --min-cpus "$(nproc)" --store-dir "$work/reprotest" \
    --control-build "$control" "${vary[@]}" "quorvel3-$version" '../*.deb' -- null >"$logs/reprotest.log" 2>&1 ||
    status=$?
grep -E '^INFO:reprotest:build "experiment-1"' "$logs/reprotest.log" | sed 's/^INFO:reprotest://' || true
[ "$status" -eq 0 ] || logged_end "$logs/reprotest.log"
# Its status says: 0 the same bytes, 1 a difference (its build kept in the
# store, diffoscope's words in its log), anything else no verdict.
for deb in "${debs[@]}"; do
    if [ "$status" -eq 0 ]; then
        report_seconds=$((SECONDS - begun)) pass "$deb is reproducible" "reprotest's build is byte-identical"
    elif [ "$status" -eq 1 ] && cmp -s "$control/$deb" "$work/reprotest/experiment-1/$deb"; then
        report_seconds=$((SECONDS - begun)) pass "$deb is reproducible" "reprotest's build of it is byte-identical"
    elif [ "$status" -eq 1 ]; then
        report_seconds=$((SECONDS - begun)) fail "$deb is reproducible" "reprotest's build differs: $logs/reprotest.log says where" || true
    else
        report_seconds=$((SECONDS - begun)) fail "$deb is reproducible" "reprotest ended with status $status: $logs/reprotest.log" || true
    fi
    begun=$SECONDS
done
[ "$status" -eq 0 ] || exit 1
(cd "$first" && cp "${debs[@]}" "$changes" "quorvel3_${version}_${arch}.buildinfo" "$out/")
deb=$out/${debs[0]}
echo "Package: $deb"

# The source package, which is where lintian reads debian/control and
# debian/copyright in full (the DEP-5 paragraphs, say), with its tree for
# autopkgtest. dpkg-source wants the upstream tarball beside the tree: the
# tree without debian/.
source=$out/source
copy_tree "$source/quorvel3"
tar -C "$source" --exclude=quorvel3/debian -cJf "$source/quorvel3_${version%-*}.orig.tar.xz" quorvel3
(cd "$source" && dpkg-source --build quorvel3 >/dev/null)

# As root, as the parts run: lintian's note of that says nothing of the
# package.
# shellcheck disable=SC2054 # error,warning is one argument, lintian's list
lintian=(lintian --allow-root --fail-on error,warning --info)
lintian --version
if lintian-explain-tags "$appstream_tag" >/dev/null 2>&1; then
    lintian+=(--suppress-tags "$appstream_tag")
    echo "All its tags but $appstream_tag, which appstreamcli's check stands in for"
fi
check "lintian, on what was built" "${lintian[@]}" "$out/$changes"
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
# warnings and errors fail, but for the one accepted above. A failed status
# needs that warning to explain it. Its words go to its log, and are shown
# only when the check fails: on the accepted warning it says "Validation
# failed" all the same.
status=0
findings=$(LC_ALL=C appstreamcli validate --no-net "$root/$metainfo" 2>&1) || status=$?
printf '%s\n' "$findings" >"$logs/appstreamcli.log"
refused=$(grep -E '^[EW]:' <<<"$findings" | grep -v ": $appstream_accepted\$" || true)
if [ -n "$refused" ] || { [ "$status" -ne 0 ] && ! grep -q ": $appstream_accepted\$" <<<"$findings"; }; then
    echo "$findings"
    fail "appstreamcli validate" "status $status: ${refused:-no warning or error named}"
fi
pass "appstreamcli validate" "all but $appstream_accepted; its words in its log, appstreamcli.log"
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

# The protections the build has always had must hold. The others, which it
# may well report as "no" (see below), go to its log with the rest, and are
# shown only when the check fails.
hardening=$(LC_ALL=C hardening-check "$root/$program") || true
printf '%s\n' "$hardening" >"$logs/hardening-check.log"
required=("Position Independent Executable" "Stack protected" "Fortify Source functions"
    "Read-only relocations" "Immediate binding")
for protection in "${required[@]}"; do
    grep -q "^ $protection: yes" <<<"$hardening" || {
        echo "$hardening"
        fail "hardening-check: $protection" "$(grep "^ $protection:" <<<"$hardening" || echo "not named")"
    }
done
pass "hardening-check on /$program" "${required[*]}"
# hardening-check sees stack clash protection only in the probe loop GCC
# emits for a frame of variable size, and where the start files (crt1.o,
# crti.o) carry no IBT and SHSTK mark, as Debian 12's do not, it finds none
# in the program either. What the flags are for is checked in the code
# itself: the grid's 1.2 MB frame is probed a page at a time (an or of 0 at
# the stack's top after each page's sub: orq up to GCC 14, orb in GCC 16),
# never opened with one sub, and functions begin with endbr64.
if [ "$arch" = amd64 ]; then
    disassembly=$(objdump -d --no-show-raw-insn "$root/$program")
    if grep -qE 'sub +\$0x[0-9a-f]{6,},%rsp' <<<"$disassembly" ||
        ! grep -qE 'or[bwlq] +\$0x0,\(%rsp\)' <<<"$disassembly"; then
        fail "/$program probes its big frame a page at a time" "it opens a frame of a megabyte or more without probing it"
    fi
    pass "/$program probes its big frame a page at a time"
    grep -q endbr64 <<<"$disassembly" ||
        fail "/$program begins its functions with endbr64" "none: built without -fcf-protection"
    pass "/$program begins its functions with endbr64"
else
    skip "/$program's frame probes and endbr64" "read in amd64's code only, and this is $arch"
fi

report_table "The package, made and read"
