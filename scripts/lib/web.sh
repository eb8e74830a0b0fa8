# Sourced by scripts/test/web.sh, scripts/run-web.sh and bench/web.sh: builds Quorvel 3
# for the browser with Debian's Emscripten, against SDL 2 built from Debian's
# own source of it.
#   web_build BUILD [CMAKE_ARG...]   builds SDL once into the cache, then the
#                                    page BUILD/quorvel3.html (and the pages
#                                    of $web_targets, if set); logs go to
#                                    $web_logs (BUILD/logs by default)
# SDL is built once and kept in $web_sdl_prefix, outside the source tree;
# delete that folder to start from nothing. Installs what is missing first.

web_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$web_root/scripts/lib/deps.sh"
. "$web_root/scripts/lib/sdl-source.sh"
. "$web_root/scripts/lib/logged.sh"

web_sdl_prefix=$(sdl_prefix emscripten)

# The node on PATH may not be Debian's own, and then it does not look in
# Debian's folder of JS modules: Emscripten's optimiser stops at -O1 and
# above with "Cannot find module 'acorn'".
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# logged, with this script's logs.
web_logged() { logs=$web_logs logged "$@"; }

web_build() {
    local build=$1
    shift
    web_logs=${web_logs:-$PWD/$build/logs}
    # Emscripten itself; CMake; Debian's source of SDL (dpkg-dev).
    ensure_packages emscripten cmake make dpkg-dev
    mkdir -p "$QUORVEL3_CACHE" "$web_logs"

    # SDL static, as Emscripten links nothing else. -sUSE_SDL=2 would
    # download a port instead, which cannot work offline.
    logs=$web_logs sdl_build emscripten "for Emscripten" emcmake cmake \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON

    # SDL2_DIR: the sysroot has an SDL2 config of its own that maps SDL2::SDL2
    # to the downloading port; this one must win.
    echo "quorvel3.html: building in $build"
    web_logged "configuring quorvel3 for the browser" configure emcmake cmake -S "$web_root" -B "$build" \
        -DCMAKE_BUILD_TYPE=Release -DSDL2_DIR="$web_sdl_prefix/lib/cmake/SDL2" \
        -DBUILD_TESTING=OFF "$@"
    web_logged "building quorvel3.html" build cmake --build "$build" -j 8 \
        --target "${web_targets[@]:-quorvel3}"
}

# A folder that holds the page of build $1 alone, as index.html, so that a
# static server of it shows the page at /; prints its path.
web_site() {
    local site=$1/site
    mkdir -p "$site"
    cp "$1/quorvel3.html" "$site/index.html"
    echo "$site"
}
