#!/usr/bin/env bash
# Builds Quorvel 3 for the browser with Emscripten, as one self-contained
# page, against SDL 2 built from Debian's own source of it, and checks the
# page in headless Chromium, from file:// and over http://127.0.0.1, and in
# Firefox ESR and WebKitGTK (MiniBrowser) with windows on a virtual display
# of its own. Installs what is missing first. Logs and the last screenshots
# end up in build/web/logs. See docs/web.md.
#
# SDL is built once and kept in ~/.cache/quorvel3 (QUORVEL3_CACHE), outside
# the source tree; delete that folder to start from nothing.
# QUORVEL3_CHROMIUM, QUORVEL3_FIREFOX and QUORVEL3_WEBKIT name the browsers
# when they are not Debian's; QUORVEL3_TIME_SCALE (1 by default) stretches
# every wait of the checks, for a slow machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home web
build=build/web
small=build/web-small-stack
timer=build/web-timer
web_logs=$PWD/$build/logs
. scripts/lib/ending.sh
. scripts/lib/web-page.sh
. scripts/lib/native-build.sh
. scripts/lib/report.sh
. scripts/lib/time-scale.sh
report_start
# The multiplier of every wait of the checks: a bad one stops the part here,
# as it stops the C++ tests, before anything is built. 10 s so scaled is the
# static server's limit to start, below.
start_limit=$(time_scaled 10) || exit 2

ensure_packages "${BROWSER_PACKAGES[@]}" "${WEB_CHECK_PACKAGES[@]}"
web_browsers
rm -rf "$web_logs"
mkdir -p "$web_logs"

# Warnings as errors here, as in every build test.sh makes.
web_build "$build" -DQUORVEL3_WERROR=ON
page=$PWD/$build/quorvel3.html
echo "quorvel3.html: $(stat -c %s "$page") bytes"

# A certificate npm cannot check is most often a proxy of the network's that
# signs with an authority of its own, which this system does not trust yet:
# the last line of the log says what to do, which npm's words do not.
npm_ci() {
    local status=0
    npm ci --prefix browser --no-audit --no-fund || status=$?
    [ "$status" -eq 0 ] || ! grep -qE 'SELF_SIGNED_CERT|UNABLE_TO_GET_ISSUER_CERT|UNABLE_TO_VERIFY_LEAF_SIGNATURE|CERT_UNTRUSTED' "$web_logs/npm-ci.log" ||
        echo "web.sh: npm could not check the registry's certificate: where the network signs with an authority of its own, add it to this system's (its file as /usr/local/share/ca-certificates/NAME.crt, then update-ca-certificates) or name its file in NODE_EXTRA_CA_CERTS, and run ./test.sh web again"
    return "$status"
}
echo "the page's driver: npm ci in browser/"
logged "installing the driver's packages" "$web_logs/npm-ci.log" npm_ci

# The checks' own reading of the multiplier (browser/time-scale.js), against
# the cases every reader of it is tested against.
what="the browser checks read QUORVEL3_TIME_SCALE as tests/time_scale_cases.txt says"
if said=$(node tests/web/time_scale_test.js 2>&1); then pass "$what"; else fail "$what" "$said" || true; fi

# The field matcher, from the native build the other parts share, and the
# tests of run.sh, for its --web.
build_native quorvel3_field_step run_script_tests
export QUORVEL3_FIELD_STEP=$native_build/fieldmatch/quorvel3_field_step QUORVEL3_WEB_LOGS=$web_logs
# The title the page must show: the program's, as the build read it.
QUORVEL3_TITLE=$(cat "$build/window-title")
export QUORVEL3_TITLE

server_pid=
xvfb_pid=
cleanup() {
    local pid
    for pid in $server_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
on_end cleanup

# Runs the page's checks: drive BROWSER MODE URL LABEL (tests/web/check.js),
# which adds its results to ours; one that adds none has failed before its
# first check. A browser that crashes under the checks (WebKit's web process
# has, on a busy machine), which the checks end with status 3 for, gets one
# more try, said so; a second crash fails as any check does.
drive() {
    local results tries status
    results=$(mktemp)
    for tries in 1 2; do
        : >"$results"
        status=0
        QUORVEL3_RESULTS=$results node tests/web/check.js "$@" 2>>"$web_logs/driver.stderr" || status=$?
        [ "$tries" -eq 1 ] && [ "$status" -eq 3 ] || break
        echo "NOTE: $4: the browser crashed under the checks: one more try, whose results count"
    done
    cat "$results" >>"$QUORVEL3_RESULTS"
    [ -s "$results" ] || fail "$4: the checks" "none ran; see $web_logs/driver.stderr" || true
    rm -f "$results"
}

# The cell grid lives on the main thread's stack: the page asks for what the build says
# it needs (QUORVEL3_STACK in its cache), and without enough the program dies
# at its start (as it would with newer Emscripten's default of 64 KiB).
needed=$(cmake -N -L "$build" | sed -n 's/^QUORVEL3_STACK:STRING=//p')
stack=$(grep -o -- '-sTOTAL_STACK=[0-9]*' "$build/CMakeFiles/quorvel3.dir/link.txt" || true)
if [ -n "$needed" ] && [ "$stack" = "-sTOTAL_STACK=$needed" ]; then
    pass "the page is linked with the stack it needs" "$needed bytes"
else
    fail "the page is linked with the stack it needs" "${needed:-no QUORVEL3_STACK} bytes; ${stack:-no -sTOTAL_STACK}" || true
fi
web_logs=$web_logs/small-stack web_build "$small" -DQUORVEL3_STACK=65536 >/dev/null
drive chromium crash "file://$PWD/$small/quorvel3.html" small-stack
# A page that yields through setTimeout(0) alone, as Emscripten's own
# emscripten_sleep does: the check of the zero-delay yield must catch it.
web_logs=$web_logs/timer web_build "$timer" -DQUORVEL3_WEB_FAST_YIELD=OFF >/dev/null
drive chromium timer "file://$PWD/$timer/quorvel3.html" timer-yield

drive chromium run "file://$page" chromium-file
drive chromium no-webgl "file://$page" chromium-no-webgl

# Firefox draws with WebGL only in a window, and WebKitGTK has nothing but
# windows: on a virtual display of our own.
web_display && display=ok || display=
xvfb_pid=${web_xvfb_pid:-}
if [ -n "$display" ]; then
    drive firefox run "file://$page" firefox-file
    # The page loaded twice, as a machine quick enough to show a frame
    # before the counters are in has it.
    QUORVEL3_WEBKIT_RELOADS=1 drive webkit run "file://$page" webkit-file
    # MiniBrowser with WebKit's WebGL setting off.
    drive webkit no-webgl "file://$page" webkit-no-webgl
else
    for label in firefox-file webkit-file webkit-no-webgl; do
        fail "$label: the checks" "the virtual display did not start" || true
    done
fi
# Headless, and with WebGL switched off besides.
drive firefox no-webgl "file://$page" firefox-no-webgl

# A static server of our own on a free loopback port (it says which), of the
# page as scripts/run-web.sh serves it.
site=$(web_site "$build")
# Made before the server starts, so that the wait below never reads a file
# the server has not yet opened.
: >"$web_logs/http.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$web_logs/http.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq $((start_limit * 10))); do
    port=$(sed -nE 's/^Serving HTTP on .* port ([0-9]+).*/\1/p' "$web_logs/http.log")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -n "$port" ]; then
    drive chromium run "http://127.0.0.1:$port/" chromium-http
else
    fail "chromium-http: the static server" "did not start; see $web_logs/http.log" || true
fi

cp "$web_logs/chromium-http-page.png" "$web_logs/screenshot.png" 2>/dev/null || true

# ./run.sh --web, on a terminal of its own, stopped each way a user stops
# it; the native part cannot build the page for it.
check "./run.sh --web, stopped each way" \
    env QUORVEL3_RUN_WEB=1 "$native_build/tests/run_script_tests" --gtest_filter='RunScript.Web*' || true
report_table "web: the page's checks"

