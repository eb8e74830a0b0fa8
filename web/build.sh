# Sourced by test-web.sh, tools/run-web.sh and bench/web.sh: builds Quorvel 3
# for the browser with Debian's Emscripten, against SDL 2 built from Debian's
# own source of it.
#   web_build BUILD [CMAKE_ARG...]   builds SDL once into the cache, then the
#                                    page BUILD/quorvel3.html (and the pages
#                                    of $web_targets, if set); logs go to
#                                    $web_logs (BUILD/logs by default)
# SDL is built once and kept in $web_sdl_prefix, outside the source tree;
# delete that folder to start from nothing. Installs what is missing first.

web_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$web_root/tools/deps.sh"
. "$web_root/tools/sdl-source.sh"
. "$web_root/tools/logged.sh"

web_sdl_version=2.26.5
web_cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel3
export QUORVEL3_CACHE=$web_cache
web_sdl_prefix=$web_cache/sdl2-emscripten-$web_sdl_version

# The node on PATH may not be Debian's own, and then it does not look in
# Debian's folder of JS modules: Emscripten's optimiser stops at -O1 and
# above with "Cannot find module 'acorn'".
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# logged, with this script's logs.
web_logged() { logs=$web_logs logged "$@"; }

# SDL's CMake build, static, as Emscripten links nothing else. -sUSE_SDL=2
# would download a port instead, which cannot work offline.
web_build_sdl() {
    local src=$web_cache/sdl2-emscripten-src
    rm -rf "$src" "$web_sdl_prefix"
    web_logged "fetching SDL's source" sdl-source sdl_source "$web_sdl_version" "$src/SDL2-$web_sdl_version"
    local top=$src/SDL2-$web_sdl_version
    web_logged "configuring SDL for Emscripten" sdl-configure emcmake cmake -S "$top" -B "$src/build" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$web_sdl_prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    web_logged "building SDL for Emscripten" sdl-build cmake --build "$src/build" -j "$(nproc)"
    web_logged "installing SDL for Emscripten" sdl-install cmake --install "$src/build"
    touch "$web_sdl_prefix/.complete"
    rm -rf "$src"
}

web_build() {
    local build=$1
    shift
    web_logs=${web_logs:-$PWD/$build/logs}
    # Emscripten itself; CMake; Debian's source of SDL (dpkg-dev).
    ensure_packages emscripten cmake make dpkg-dev
    mkdir -p "$web_cache" "$web_logs"

    if [ -f "$web_sdl_prefix/.complete" ]; then
        echo "SDL $web_sdl_version for Emscripten: reusing $web_sdl_prefix"
    else
        echo "SDL $web_sdl_version for Emscripten: building into $web_sdl_prefix (some minutes)"
        web_build_sdl
    fi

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
