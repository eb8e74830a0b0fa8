# Sourced by the scripts that cross-build SDL 2 (scripts/test/windows.sh, scripts/lib/web-page.sh):
#   sdl_find_version          sets sdl_version, the SDL they build against: the
#                             one this machine's release has (the upstream part
#                             of libsdl2-dev's version), as apt knows it: after
#                             ensure_packages, which reads a fresh machine's
#                             empty lists; fails, saying so, where SDL 2 is
#                             sdl2-compat over SDL 3
#   QUORVEL3_CACHE            where builds are kept, outside the source tree
#                             (scripts/lib/cache.sh)
#   sdl_prefix TARGET         prints the folder SDL for TARGET (mingw, emscripten)
#                             goes in, named with sdl_version (sdl_find_version)
#   sdl_source VERSION DEST   unpacks Debian's source of SDL VERSION into DEST
#                             (DEST/CMakeLists.txt is SDL's own)
#   sdl_build LOGS TARGET WHERE CMAKE [ARG...]
#                             builds SDL once into $(sdl_prefix TARGET),
#                             configured with CMAKE [ARG...] (cmake, or emcmake
#                             cmake, and the target's options); WHERE names the
#                             target in messages; its steps' logs go to the
#                             folder LOGS (logged.sh).
#
# apt-get source needs deb-src entries, which many machines lack. Rather than
# add them to the machine's own source lists, this derives a private list from
# the deb entries there, reads it into a lists folder of its own, and points
# apt-get at both on its command line: the machine's configuration is left as
# it was. The private lists stay in $QUORVEL3_CACHE/apt for the next build.
# Needs apt-get and dpkg-source (dpkg-dev); downloads as the calling user.
# Another run that reads the same lists holds their lock for a while: this
# waits for it (apt_patiently, from deps.sh).
. "$(dirname "${BASH_SOURCE[0]}")/deps.sh"
. "$(dirname "${BASH_SOURCE[0]}")/cache.sh"

sdl_version=

# The candidate of libsdl2-dev is what the machine's release has (the
# installed one, unless an upgrade waits); a backport is no candidate unless
# the machine asks for it. Its first record is read, should apt show more.
sdl_find_version() {
    [ -z "$sdl_version" ] || return 0
    local record source version
    record=$(apt-cache show --no-all-versions libsdl2-dev 2>/dev/null) || record=
    source=$(sed -nE '/^$/q; s/^Source: *([^ ]+).*/\1/p' <<<"$record")
    version=$(sed -nE '/^$/q; s/^Version: *([0-9]+:)?([0-9][0-9.]*).*/\2/p' <<<"$record")
    if [ -z "$version" ]; then
        echo "sdl_find_version: apt knows no libsdl2-dev here: its package lists are unread" \
            "(apt-get update reads them), or this release has no SDL 2"
        return 1
    fi
    # Where SDL 2 is SDL 3 under SDL 2's interface, built from another
    # source, there is no SDL 2 of its own to cross-build.
    case ${source:-libsdl2-dev} in
    libsdl2) ;;
    sdl2-compat)
        echo "sdl_find_version: this release's SDL 2 is sdl2-compat $version, SDL 3 under SDL 2's" \
            "interface: there is no SDL 2 source (libsdl2) to cross-build"
        return 1
        ;;
    *)
        echo "sdl_find_version: this release's libsdl2-dev $version is built from ${source:-libsdl2-dev}," \
            "not from SDL 2's own source (libsdl2): there is none to cross-build"
        return 1
        ;;
    esac
    sdl_version=$version
}

sdl_prefix() {
    sdl_find_version >&2 || return 1
    echo "$QUORVEL3_CACHE/sdl2-$1-$sdl_version"
}

sdl_source() {
    local version=$1 dest=$2
    local apt=${QUORVEL3_CACHE:?}/apt work
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial"
    work=$(mktemp -d)

    # The machine's deb entries, as deb-src entries; one-line and deb822 files alike.
    local parts list file
    eval "$(apt-config shell parts Dir::Etc::sourceparts/d list Dir::Etc::sourcelist/f)"
    : >"$apt/sources.list"
    rm -f "$apt/sources.list.d/"*
    [ -f "$list" ] && sed -nE 's/^deb(\s)/deb-src\1/p' "$list" >>"$apt/sources.list"
    for file in "$parts"*.list; do
        [ -f "$file" ] && sed -nE 's/^deb(\s)/deb-src\1/p' "$file" >>"$apt/sources.list"
    done
    for file in "$parts"*.sources; do
        [ -f "$file" ] && sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$apt/sources.list.d/${file##*/}"
    done
    if ! grep -qs '^deb-src' "$apt/sources.list" && ! grep -qs '^Types: deb-src' "$apt/sources.list.d/"*; then
        echo "sdl_source: found no Debian archive in $list or $parts to fetch SDL's source from"
        return 1
    fi

    local options=(-o Dir::Etc::SourceList="$apt/sources.list"
        -o Dir::Etc::SourceParts="$apt/sources.list.d"
        -o Dir::State::Lists="$apt/lists"
        -o Dir::Cache="$apt" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
        -o APT::Sandbox::User="$(id -un)")
    # The newest libsdl2 source of SDL VERSION: where the machine has
    # backports too, the newest source of all may be another SDL.
    local debian
    debian=$(sdl_source_version "$version" "${options[@]}")
    if [ -z "$debian" ]; then
        apt_patiently apt-get "${options[@]}" -qq update || return 1
        debian=$(sdl_source_version "$version" "${options[@]}")
    fi
    if [ -z "$debian" ]; then
        echo "sdl_source: the archive has no libsdl2 source of SDL $version; its libsdl2 sources:"
        apt-cache "${options[@]}" showsrc libsdl2 2>&1 | sed -n 's/^Version: /  /p'
        rm -rf "$work"
        return 1
    fi
    (cd "$work" && apt_patiently apt-get "${options[@]}" -qq source --download-only "libsdl2=$debian") || return 1

    local tarball
    for tarball in "$work"/libsdl2_"$version"+*.orig.tar.*; do break; done
    if [ ! -f "$tarball" ]; then
        echo "sdl_source: the archive's libsdl2 source is not SDL $version:"
        ls "$work"
        rm -rf "$work"
        return 1
    fi
    rm -rf "$dest"
    mkdir -p "$dest"
    tar -xf "$tarball" -C "$dest" --strip-components=1
    rm -rf "$work"
}

# The Debian version of the newest libsdl2 source of SDL $1 that apt, with
# the options $2..., knows; nothing when it knows none.
sdl_source_version() {
    local version=$1
    shift
    apt-cache "$@" showsrc libsdl2 2>/dev/null | sed -n 's/^Version: //p' |
        grep -E "^([0-9]+:)?${version//./\\.}\+" | sort -V | tail -n 1 || true
}

sdl_build() {
    local logs=$1 target=$2 where=$3 version prefix
    shift 3
    logged "finding this release's SDL" "$logs/sdl-version.log" sdl_find_version
    version=$sdl_version
    prefix=$(sdl_prefix "$target")
    if [ -f "$prefix/.complete" ]; then
        echo "SDL $version $where: reusing $prefix"
        return
    fi
    echo "SDL $version $where: building into $prefix (some minutes)"
    local src=$prefix.src
    rm -rf "$src" "$prefix"
    logged "fetching SDL's source" "$logs/sdl-source.log" sdl_source "$version" "$src/SDL2-$version"
    logged "configuring SDL $where" "$logs/sdl-configure.log" "$@" -S "$src/SDL2-$version" -B "$src/build" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_TEST=OFF
    logged "building SDL $where" "$logs/sdl-build.log" cmake --build "$src/build" -j "$(nproc)"
    logged "installing SDL $where" "$logs/sdl-install.log" cmake --install "$src/build"
    touch "$prefix/.complete"
    rm -rf "$src"
}
