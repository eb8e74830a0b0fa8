#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the frame benchmark
# on every renderer this machine has, printing its table.
#   ./bench.sh           the full run, a few minutes
#   ./bench.sh --quick   a few frames of everything, to see that it runs
#   ./bench.sh --null    the bare loop in quorvel3's place: the noise floor
# Other options go to the benchmark itself (build/bench/bench/quorvel3_bench,
# whose first lines say what they are). The figures are for reading:
# nothing here fails on a figure.
set -euo pipefail
cd "$(dirname "$0")"
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home bench
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/presets.sh
. scripts/lib/xvfb.sh
ensure_build_tools
ensure_tools "${XVFB_TOOLS[@]}"

args=()
if [ "${1:-}" = --quick ]; then
    args=(--rounds 1 --turns 1 --frames 30 --warmup 5 --walks 1)
    shift
fi
args+=("$@")

build=$(preset_dir bench)
cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel3_bench >/dev/null
bench="$build/bench/quorvel3_bench"

# A virtual X display per side, so that no window covers another.
xvfbs=()
displays=()
stop_xvfbs() {
    local pid
    for pid in "${xvfbs[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${xvfbs[@]}"; do wait "$pid" 2>/dev/null || true; done
}
on_end stop_xvfbs
sides=$("$bench" --sides | wc -l)
for _ in $(seq "$sides"); do
    xvfb_start && displays+=("$xvfb_display")
    xvfbs+=("$xvfb_pid")
done
if [ "${#displays[@]}" -eq "$sides" ]; then
    args+=(--x11 "$(IFS=,; echo "${displays[*]}")")
else
    echo "Xvfb did not start: no OpenGL on X11 this time." >&2
fi

"$bench" "${args[@]}"
