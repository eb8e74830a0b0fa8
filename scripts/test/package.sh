#!/usr/bin/env bash
# Makes the Debian package the way docs/packaging.md tells users to
# (dpkg-buildpackage), twice, in two copies of the source tree in different
# folders and at different times, and checks:
#   - that the two builds are byte-identical;
#   - lintian on the packages and on the source package (errors and
#     warnings fail), the desktop entry (desktop-file-validate), the
#     AppStream metainfo (appstreamcli), the manual page (man --warnings)
#     and the committed icons (scripts/make-icons.sh --check);
#   - that Depends names SDL 2's runtime package and no development package;
#   - once installed, that each file is where the desktop and man look for
#     it, and that the installed program runs on a virtual display until its
#     window is closed (the end-to-end suite of BUILD-DIR, pointed at it).
# It removes the package again at the end.
#   scripts/test/package.sh [BUILD-DIR]
# BUILD-DIR holds the end-to-end tests (build/test by default; they are built
# there first). As root (or
# with sudo) it installs the package with apt-get, which also resolves
# Depends. Without either, or where a quorvel3 package is installed already,
# it unpacks it into a throwaway directory instead and leaves that one alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build=${1:-build/test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target e2e_tests
build=$(realpath "$build")

# Where the package puts what, and what it is named.
metainfo=usr/share/metainfo/invalid.quorvel3.quorvel3.metainfo.xml
desktop_entry=usr/share/applications/quorvel3.desktop
icons=(usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/quorvel3.png)
program=usr/games/quorvel3
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
debs=("quorvel3_${version}_${arch}.deb" "quorvel3-dbgsym_${version}_${arch}.deb")
changes=quorvel3_${version}_${arch}.changes

work=$(mktemp -d)
cleanups=("rm -rf '$work'")
trap 'for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}"; done' EXIT

# A copy of the sources, so that the build leaves nothing in the tree and
# the .deb lands in the copy's parent, not the tree's: in a checkout the files
# git knows (tracked, or new and not ignored), in a tree exported without git
# every file but the build folders. Never the folder of a package made in the
# tree itself (obj-*): its CMake cache names the tree.
copy_tree() {
    mkdir -p "$1"
    if [ -e .git ] && command -v git >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . \( -path './build*' -o -path './obj-*' -o -path './web/node_modules' \) -prune \
            -o -type f -printf '%P\0'
    fi | while IFS= read -r -d '' file; do
        case $file in obj-*/*) continue ;; esac
        [ -e "$file" ] && printf '%s\0' "$file"
    done | xargs -0 cp --parents -t "$1"
}

# Builds the package in a fresh copy at $1/NAME; the .debs land in $1.
build_package() {
    copy_tree "$1/$2"
    if ! (cd "$1/$2" && dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1); then
        tail -n 30 "$1/build.log" >&2
        echo "dpkg-buildpackage failed in $1/$2: the whole log is $1/build.log" >&2
        exit 1
    fi
}

echo "Building the package twice: in two folders, some seconds apart"
# Other names and depths on purpose: no path may end up in the package.
build_package "$work/first" quorvel3
sleep 2
build_package "$work/second/deeper" quorvel3-"$version"
first=$work/first
second=$work/second/deeper
for deb in "${debs[@]}"; do
    sums=$(cd "$first" && sha256sum "$deb")$'\n'$(cd "$second" && sha256sum "$deb")
    echo "$sums"
    if [ "$(cut -d ' ' -f 1 <<<"$sums" | uniq | wc -l)" -ne 1 ]; then
        echo "The two builds of $deb differ: the package is not reproducible. Where:" >&2
        dpkg-deb --raw-extract "$first/$deb" "$work/first.x"
        dpkg-deb --raw-extract "$second/$deb" "$work/second.x"
        diff -r --brief "$work/first.x" "$work/second.x" >&2 || true
        exit 1
    fi
done
deb=$first/${debs[0]}
echo "Package: $deb"

echo "lintian, on what was built"
lintian --fail-on error,warning --info "$first/$changes"
# The source package too, which is where lintian reads debian/control and
# debian/copyright in full (the DEP-5 paragraphs, say). dpkg-source wants the
# upstream tarball beside the tree: the tree without debian/.
source=$work/source
copy_tree "$source/quorvel3"
tar -C "$source" --exclude=quorvel3/debian -cJf "$source/quorvel3_${version%-*}.orig.tar.xz" quorvel3
(cd "$source" && dpkg-source --build quorvel3 >/dev/null)
echo "lintian, on the source package"
lintian --fail-on error,warning --info "$source/quorvel3_$version.dsc"

root=$work/root
dpkg-deb --extract "$deb" "$root"
echo "desktop-file-validate"
# It exits 0 on hints too; any word from it fails the check.
findings=$(desktop-file-validate "$root/$desktop_entry" 2>&1) || true
if [ -n "$findings" ]; then
    echo "$findings" >&2
    exit 1
fi
echo "appstreamcli validate"
# Info-level notes pass (the ID's domain is one AppStream cannot know);
# warnings and errors fail.
findings=$(appstreamcli validate --no-net "$root/$metainfo" 2>&1) || {
    echo "$findings" >&2
    exit 1
}
echo "$findings"
if grep -qE '^[EW]:' <<<"$findings"; then
    echo "appstreamcli found warnings or errors" >&2
    exit 1
fi
echo "man --warnings"
findings=$(man --warnings -l "$root/usr/share/man/man6/quorvel3.6.gz" 2>&1 >/dev/null) || true
if [ -n "$findings" ]; then
    echo "$findings" >&2
    exit 1
fi
scripts/make-icons.sh --check

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
if ! grep -qE '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends"; then
    echo "Depends does not name SDL 2's runtime package, libsdl2-2.0-0" >&2
    exit 1
fi
if grep -q -- '-dev\b' <<<"$depends"; then
    echo "Depends names a development package" >&2
    exit 1
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
installed() { dpkg-query -W -f='${Status}' quorvel3 2>/dev/null | grep -q 'install ok installed'; }
if ! installed && "${as_root[@]}" true 2>/dev/null; then
    echo "Installing it with apt-get"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        -o DPkg::Lock::Timeout=600 "$deb" >/dev/null
    cleanups+=('"${as_root[@]}" apt-get purge -y -qq quorvel3 >/dev/null && echo "Removed it again"')
    prefix=
    man_page=$(man -w 6 quorvel3) || true
else
    if installed; then
        echo "A quorvel3 package is installed already: leaving it alone, looking at this one unpacked"
    else
        echo "Cannot be root here: looking at the package unpacked instead"
    fi
    prefix=$root
    man_page=$(man -M "$root/usr/share/man" -w 6 quorvel3) || true
fi

for file in "$program" "$desktop_entry" "${icons[@]}" "$metainfo"; do
    if [ ! -f "$prefix/$file" ]; then
        echo "The package did not put /$file in place" >&2
        exit 1
    fi
done
if [ "$man_page" != "$prefix/usr/share/man/man6/quorvel3.6.gz" ]; then
    echo "man -w 6 quorvel3 does not find the package's manual page (it says: '$man_page')" >&2
    grep -rs '^path-exclude' /etc/dpkg/dpkg.cfg.d/ >&2 &&
        echo "(dpkg on this machine is told to leave out the files above)" >&2
    exit 1
fi
echo "In place under ${prefix:-/}: $program, $desktop_entry, the icons, $metainfo, and $man_page"

echo "Running $prefix/$program until its window is closed"
QUORVEL3_BINARY=$prefix/$program "$build/tests/e2e_tests" --gtest_brief=1 \
    --gtest_filter='OnX.ShowsThePatternAtTheCentreAndClosesLikeAWindow'
