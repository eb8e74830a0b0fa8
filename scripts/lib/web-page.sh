# Sourced by scripts/test/web.sh, scripts/run-web.sh and bench/page.sh: builds Quorvel 3
# for the browser with Debian's Emscripten, against SDL 2 built from Debian's
# own source of it.
#   web_build BUILD [CMAKE_ARG...]   builds SDL once into the cache, then the
#                                    page BUILD/quorvel3.html (and the pages
#                                    of $web_targets, if set); logs go to
#                                    $web_logs (BUILD/logs by default)
#   web_browsers                     exports the browsers the driver starts
#   web_display                      a virtual display for the windows
#   web_bytes PAGE                   the page's bytes, raw and compressed
# SDL is built once and kept in $web_sdl_prefix (set by web_build: the
# SDL of this machine's release, which apt knows once web_build has read its
# lists), outside the source tree; delete that folder to start from nothing.
# Installs what is missing first.

web_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$web_root/scripts/lib/deps.sh"
. "$web_root/scripts/lib/sdl-source.sh"
. "$web_root/scripts/lib/logged.sh"
. "$web_root/scripts/lib/xvfb.sh"

# The node on PATH may not be Debian's own, and then it does not look in
# Debian's folder of JS modules: Emscripten's optimiser stops at -O1 and
# above with "Cannot find module 'acorn'".
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# logged, with this script's logs.

web_build() {
    local build=$1
    shift
    web_logs=${web_logs:-$PWD/$build/logs}
    ensure_packages "${WEB_BUILD_PACKAGES[@]}"
    mkdir -p "$QUORVEL3_CACHE" "$web_logs"

    # SDL static, as Emscripten links nothing else. -sUSE_SDL=2 would
    # download a port instead, which cannot work offline. The program opens
    # a window, draws into it through the GLES 2 renderer and reads its
    # events: every other subsystem and driver stays out, and SDL is
    # compiled for size, as the page is linked. "-video", in the folder's
    # name: built with the video and event subsystems alone (a page carries
    # all of SDL it links, in its bytes).
    sdl_build "$web_logs" emscripten-video "for Emscripten" emcmake cmake \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON \
        -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
        -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
        -DSDL_FILESYSTEM=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
        -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF \
        -DCMAKE_C_FLAGS_RELEASE="-Oz -DNDEBUG"
    web_sdl_prefix=$(sdl_prefix emscripten-video)

    # SDL2_DIR: the sysroot has an SDL2 config of its own that maps SDL2::SDL2
    # to the downloading port; this one must win.
    echo "quorvel3.html: building in $build"
    logged "configuring quorvel3 for the browser" "$web_logs/configure.log" emcmake cmake -S "$web_root" --preset web -B "$build" \
        -DSDL2_DIR="$web_sdl_prefix/lib/cmake/SDL2" "$@"
    logged "building quorvel3.html" "$web_logs/build.log" cmake --build "$build" -j 6 \
        --target "${web_targets[@]:-quorvel3}"
}

# The three browsers, exported for browser/browser.js: Debian's chromium
# and firefox-esr on PATH, and the MiniBrowser of Debian's WebKitGTK, unless
# QUORVEL3_CHROMIUM, QUORVEL3_FIREFOX and QUORVEL3_WEBKIT name others. A
# node from elsewhere may be there already, with its own npm.
web_browsers() {
    ensure_tools npm
    ensure_packages dpkg-dev
    [ -n "${QUORVEL3_CHROMIUM:-}" ] || ensure_tools chromium
    export QUORVEL3_CHROMIUM=${QUORVEL3_CHROMIUM:-$(command -v chromium)}
    QUORVEL3_FIREFOX=${QUORVEL3_FIREFOX:-$(command -v firefox-esr || command -v firefox || true)}
    if [ -z "$QUORVEL3_FIREFOX" ]; then
        echo "${0##*/}: no firefox-esr on PATH; set QUORVEL3_FIREFOX to the browser"
        exit 1
    fi
    export QUORVEL3_FIREFOX
    QUORVEL3_WEBKIT=${QUORVEL3_WEBKIT:-/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/webkit2gtk-4.1/MiniBrowser}
    if [ ! -x "$QUORVEL3_WEBKIT" ]; then
        echo "${0##*/}: no MiniBrowser at $QUORVEL3_WEBKIT; set QUORVEL3_WEBKIT to WebKitGTK's"
        exit 1
    fi
    export QUORVEL3_WEBKIT
}

# A folder that holds the page of build $1 alone, as index.html, so that a
# static server of it shows the page at /; prints its path.
web_site() {
    local site=$1/site
    mkdir -p "$site"
    cp "$1/quorvel3.html" "$site/index.html"
    echo "$site"
}

# Firefox draws with WebGL only in a window (headless, it has none): starts
# a virtual display of our own on a free number, which Xvfb names, and
# exports DISPLAY for it. The caller stops $web_xvfb_pid.
web_display() {
    if ! xvfb_start 1280x1024x24; then
        echo "no virtual display for Firefox: Xvfb ended without listening"
        return 1
    fi
    # shellcheck disable=SC2034 # the caller's
    web_xvfb_pid=$xvfb_pid
    export DISPLAY=$xvfb_display
}

# The bytes of page $1 as served: raw, under gzip -9 and under brotli.
web_bytes() {
    echo "$(stat -c %s "$1") bytes, $(gzip -9c "$1" | wc -c) with gzip -9, $(brotli -c "$1" | wc -c) with brotli"
}
