#!/usr/bin/env bash
# The frame benchmark in the browser: quorvel3's page against the bare loop's
# (bench/bare.cpp, the program's SDL calls and nothing else), in headless
# Chromium, and in Firefox ESR and WebKitGTK (windows on a virtual display of
# its own), the sides taking turns, each built twice: handing control to the
# browser each frame through setTimeout(0), as Emscripten does, and through
# the zero-delay yield of web/yield.js, as the page ships. Prints each page's
# bytes, its frames per second, the ratios, the time from navigation to the
# first frame, and each browser's own setTimeout(0) rate; then each page and
# its bare loop once more, open at the same time in two browsers, counted
# over the same seconds, which a shared machine's drift cannot part; nothing
# here fails on a figure. See docs/web.md.
#   bench/page.sh [ROUNDS [SECONDS [NAME-yield=PAGE...]]]
#       by default 5 rounds of 5 s a side; each NAME-yield=PAGE takes its turn
#       too, against the bare loop with the yield (a page of before a change,
#       say)
set -euo pipefail
cd "$(dirname "$0")/.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home bench-page
rounds=${1:-5}
seconds=${2:-5}
shift $(($# < 2 ? $# : 2))
build=build/web-bench
web_logs=$PWD/$build/logs
. scripts/lib/ending.sh
. scripts/lib/web-page.sh
. scripts/lib/time-scale.sh
# The waits' multiplier (browser/browser.js reads it too): a bad one stops
# the run here, before anything is built.
time_scale >/dev/null || exit 2
ensure_packages "${BROWSER_PACKAGES[@]}" "${WEB_BENCH_PACKAGES[@]}"
web_browsers
mkdir -p "$web_logs"

web_targets=(quorvel3 quorvel3_bare)
sides=()
for yield in timeout yield; do
    fast=OFF
    [ "$yield" = yield ] && fast=ON
    web_logs=$PWD/$build/logs/$yield
    mkdir -p "$web_logs"
    web_build "$build/$yield" -DQUORVEL3_BENCH=ON -DQUORVEL3_WEB_FAST_YIELD=$fast
    sides+=("quorvel3-$yield=file://$PWD/$build/$yield/quorvel3.html"
        "bare-$yield=file://$PWD/$build/$yield/bench/quorvel3_bare.html")
done
for extra in "$@"; do
    sides+=("${extra%%=*}=file://$(realpath "${extra#*=}")")
done
web_logs=$PWD/$build/logs
[ -d browser/node_modules/puppeteer-core ] || npm ci --prefix browser --no-audit --no-fund >/dev/null

echo "quorvel3.html, as shipped: $(web_bytes "$build/yield/quorvel3.html")"
# The two virtual displays below, however the run ends.
stop_displays() {
    local pid
    for pid in ${web_xvfb_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
}
on_end stop_displays
web_display
# The paired rounds' second browser gets a display of its own.
xvfb_start 1280x1024x24 || { echo "no second virtual display"; exit 1; }
export QUORVEL3_BENCH_DISPLAYS="$DISPLAY $xvfb_display"
echo "$rounds rounds of $seconds s a side, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$("$QUORVEL3_CHROMIUM" --version 2>/dev/null); $("$QUORVEL3_FIREFOX" --version 2>/dev/null); WebKitGTK $(dpkg-query -W -f '${Version}' webkit2gtk-driver)"
node bench/page.js chromium "$rounds" "$seconds" "${sides[@]}"
node bench/page.js firefox "$rounds" "$seconds" "${sides[@]}"
node bench/page.js webkit "$rounds" "$seconds" "${sides[@]}"
# An even number of rounds, as the paired pages swap browsers each round.
paired_rounds=$(((rounds + 1) / 2 * 2))
echo "each page beside its bare loop, $paired_rounds rounds of $seconds s, $(date -u '+%H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
for browser in chromium firefox webkit; do
    node bench/page.js --paired "$browser" "$paired_rounds" "$seconds" "${sides[@]}"
done
