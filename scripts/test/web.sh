#!/usr/bin/env bash
# Builds Quorvel 3 for the browser with Emscripten, as one self-contained
# page, against SDL 2 built from Debian's own source of it, and checks the
# page in headless Chromium, from file:// and over http://127.0.0.1, and in
# Firefox ESR with a window on a virtual display of its own. Installs what
# is missing first. Logs and the last screenshots end up in build/web/logs.
# See docs/web.md.
#
# SDL is built once and kept in ~/.cache/quorvel3, outside the source tree;
# delete that folder to start from nothing. QUORVEL3_CHROMIUM and
# QUORVEL3_FIREFOX name the browsers when they are not `chromium` and
# `firefox-esr` on PATH; QUORVEL3_TIME_SCALE (1 by default) stretches every
# wait of the checks, for a slow machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/web
native=build/web-native
small=build/web-small-stack
timer=build/web-timer
web_logs=$PWD/$build/logs
. scripts/lib/web.sh

# The browser; ImageMagick for the screenshots' PPM; the native matcher's
# build (GoogleTest, and Xlib for the tests' folder it lives in).
ensure_packages chromium firefox-esr xvfb imagemagick python3 "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libx11-dev
# A node from elsewhere may be there already, with its own npm; the browsers
# are chromium and firefox-esr on PATH unless QUORVEL3_CHROMIUM and
# QUORVEL3_FIREFOX name others.
ensure_tools npm
[ -n "${QUORVEL3_CHROMIUM:-}" ] || ensure_tools chromium
export QUORVEL3_CHROMIUM=${QUORVEL3_CHROMIUM:-$(command -v chromium)}
firefox=${QUORVEL3_FIREFOX:-$(command -v firefox-esr || command -v firefox || true)}
if [ -z "$firefox" ]; then
    echo "web test: no firefox-esr on PATH; set QUORVEL3_FIREFOX to the browser"
    exit 1
fi
export QUORVEL3_FIREFOX=$firefox
rm -rf "$web_logs"
mkdir -p "$web_logs"

# Warnings as errors here, as in every build test.sh makes.
web_build "$build" -DQUORVEL3_WERROR=ON
page=$PWD/$build/quorvel3.html
echo "quorvel3.html: $(stat -c %s "$page") bytes"

echo "the page's driver: npm ci in browser/"
web_logged "installing the driver's packages" npm-ci npm ci --prefix browser --no-audit --no-fund

echo "the field matcher: building in $native"
web_logged "configuring the native build" native-configure cmake -S . -B "$native" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
web_logged "building the field matcher" native-build cmake --build "$native" -j 6 --target quorvel3_fieldmatch
export QUORVEL3_FIELDMATCH=$PWD/$native/fieldmatch/quorvel3_fieldmatch QUORVEL3_WEB_LOGS=$web_logs

server_pid=
xvfb_pid=
cleanup() {
    local pid
    for pid in $server_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# Runs the page's driver: drive BROWSER MODE URL LABEL (tests/web/check.js); its
# PASS and FAIL lines count here.
drive() {
    local out
    out=$(node tests/web/check.js "$@" 2>>"$web_logs/driver.stderr") || true
    echo "$out"
    passed=$((passed + $(grep -c '^PASS: ' <<<"$out" || true)))
    failed=$((failed + $(grep -c '^FAIL: ' <<<"$out" || true)))
    grep -q '^PASS: ' <<<"$out" || grep -q '^FAIL: ' <<<"$out" || fail "$4: the driver said nothing; see $web_logs/driver.stderr"
}

# The cell grid lives on the main thread's stack: the page asks for what the build says
# it needs (QUORVEL3_STACK in its cache), and without enough the program dies
# at its start (as it would with newer Emscripten's default of 64 KiB).
needed=$(cmake -N -L "$build" | sed -n 's/^QUORVEL3_STACK:STRING=//p')
stack=$(grep -o -- '-sTOTAL_STACK=[0-9]*' "$build/CMakeFiles/quorvel3.dir/link.txt" || true)
if [ -n "$needed" ] && [ "$stack" = "-sTOTAL_STACK=$needed" ]; then
    pass "the page is linked with the stack it needs ($needed bytes)"
else
    fail "the page is linked with the stack it needs (${needed:-no QUORVEL3_STACK} bytes; ${stack:-no -sTOTAL_STACK})"
fi
web_logs=$web_logs/small-stack web_build "$small" -DQUORVEL3_STACK=65536 >/dev/null
drive chromium crash "file://$PWD/$small/quorvel3.html" small-stack
# A page that yields through setTimeout(0) alone, as Emscripten's own
# emscripten_sleep does: the check of the zero-delay yield must catch it.
web_logs=$web_logs/timer web_build "$timer" -DQUORVEL3_WEB_FAST_YIELD=OFF >/dev/null
drive chromium timer "file://$PWD/$timer/quorvel3.html" timer-yield

drive chromium run "file://$page" chromium-file
drive chromium no-webgl "file://$page" chromium-no-webgl

# Firefox draws with WebGL only in a window: on a virtual display of our own.
web_display && display=ok || display=
xvfb_pid=${web_xvfb_pid:-}
if [ -n "$display" ]; then
    drive firefox run "file://$page" firefox-file
else
    fail "firefox: the virtual display did not start"
fi
# Headless, and with WebGL switched off besides.
drive firefox no-webgl "file://$page" firefox-no-webgl

# A static server of our own on a free loopback port (it says which), of the
# page as scripts/run-web.sh serves it.
site=$(web_site "$build")
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$web_logs/http.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -nE 's/^Serving HTTP on .* port ([0-9]+).*/\1/p' "$web_logs/http.log")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -n "$port" ]; then
    drive chromium run "http://127.0.0.1:$port/" chromium-http
else
    fail "http: the static server did not start; see $web_logs/http.log"
fi

cp "$web_logs/chromium-http-page.png" "$web_logs/screenshot.png" 2>/dev/null || true
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
