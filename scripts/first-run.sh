#!/usr/bin/env bash
# The front door as a newcomer meets it: ./run.sh from the top of the tree,
# with no display, until the program's window is up on the virtual display
# it starts, then Ctrl-C: SIGINT to the script alone, as the terminal's is
# once the program and the display run in sessions of their own. Passes when
# run.sh ends with status 0 and has left a 640 x 480 PNG,
# quorvel3-DATE-TIME.png, in the folder it started from. Shows each line
# run.sh prints with the seconds since it started, and the time to the
# window.
#   scripts/first-run.sh [LIMIT WINDOW_LIMIT END_LIMIT]
# The limits, in whole seconds on a quiet machine, each times
# QUORVEL3_TIME_SCALE (scripts/lib/time-scale.sh): to the window from the
# start (the packages from a slow mirror, the build, the display: 1800), to
# the window from run.sh's line that the program runs (60), and to run.sh's
# end from its Ctrl-C (60). run.sh installs what is missing: run it as root
# or with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
limits=("$@")
[ $# -ne 0 ] || limits=(1800 60 60)
if [ ${#limits[@]} -ne 3 ]; then
    echo "usage: scripts/first-run.sh [LIMIT WINDOW_LIMIT END_LIMIT]" >&2
    exit 2
fi
for limit in "${limits[@]}"; do
    if ! [[ $limit =~ ^[1-9][0-9]*$ ]]; then
        echo "first-run.sh: a limit is a whole number of seconds from 1 up, not \"$limit\"" >&2
        exit 2
    fi
done
. scripts/lib/time-scale.sh
scaled=$(time_scaled "${limits[@]}") || exit 2
mapfile -t limits <<<"$scaled"
limit=${limits[0]} window_limit=${limits[1]} end_limit=${limits[2]}

work=$(mktemp -d)
run_pid=
cleanup() {
    [ -z "$run_pid" ] || kill -TERM "$run_pid" 2>/dev/null || true
    [ -z "$run_pid" ] || wait "$run_pid" 2>/dev/null || true
    rm -rf "$work"
}
. scripts/lib/ending.sh
on_end cleanup

out=$work/run.out
data=$work/run.data
: >"$out"
: >"$data"
# Job control on: a script's background job would otherwise start with
# SIGINT ignored, and run.sh could not take its Ctrl-C. And SIGINT as a
# terminal gives it, whatever this script was started with: one started in
# the background by a shell without job control (`nohup CMD &`) has it
# ignored, which bash cannot undo and passes on to all it runs; perl, in
# every Debian, can.
set -m
env -u DISPLAY -u WAYLAND_DISPLAY QUORVEL3_RUN_DATA="$data" \
    perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die "$ARGV[0]: $!\n"' ./run.sh >"$out" 2>&1 &
run_pid=$!
set +m
start=$SECONDS

# What run.sh has handed over so far (QUORVEL3_RUN_DATA): the last value of
# KEY, or nothing.
run_data() {
    sed -n "s/^$1=//p" "$data" | tail -n 1
}

# run.sh's lines as they come, each with its time; the display and the
# window's title once run.sh has named them.
display=
title=
shown=0
show_new() {
    local line lines
    lines=$(wc -l <"$out")
    while [ "$shown" -lt "$lines" ]; do
        shown=$((shown + 1))
        line=$(sed -n "${shown}p" "$out")
        printf '%4d s  %s\n' $((SECONDS - start)) "$line"
    done
    if [ -z "$display" ]; then
        display=$(run_data display)
        title=$(run_data title)
        [ -z "$display" ] || shown_at=$SECONDS
    fi
}

# The window is up once xwd (which run.sh installed for its screenshot) finds
# it by its title on that display.
window=
until [ -n "$window" ]; do
    show_new
    if ! kill -0 "$run_pid" 2>/dev/null; then
        status=0
        wait "$run_pid" || status=$?
        run_pid=
        show_new
        echo "FAILED: run.sh ended with status $status before the window was up"
        exit 1
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
        echo "FAILED: no window within $limit s"
        exit 1
    fi
    if [ -n "$display" ] && [ -z "$title" ]; then
        echo "FAILED: run.sh named the display $display but not the window's title"
        exit 1
    fi
    if [ -n "$display" ]; then
        if xwd -silent -display "$display" -name "$title" >/dev/null 2>&1; then
            window=1
        elif [ $((SECONDS - shown_at)) -ge "$window_limit" ]; then
            echo "FAILED: run.sh said the program runs on $display, but no window titled \"$title\" was there within $window_limit s"
            exit 1
        fi
    fi
    [ -n "$window" ] || sleep 0.2
done
echo "The window is up on $display after $((SECONDS - start)) s: Ctrl-C"

kill -INT "$run_pid"
status=0
deadline=$((SECONDS + end_limit))
while kill -0 "$run_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
if kill -0 "$run_pid" 2>/dev/null; then
    show_new
    echo "FAILED: run.sh still runs $end_limit s after its Ctrl-C"
    exit 1
fi
wait "$run_pid" || status=$?
run_pid=
show_new
echo "run.sh ended with status $status"
[ "$status" -eq 0 ] || {
    echo "FAILED: its status after Ctrl-C is $status, not 0"
    exit 1
}

# The screenshot it names, in the folder it started from (here).
shot=$(run_data screenshot)
if [ -z "$shot" ]; then
    echo "FAILED: run.sh named no screenshot"
    exit 1
fi
case $shot in
"$PWD"/quorvel3-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].png) ;;
*)
    echo "FAILED: the screenshot is not quorvel3-DATE-TIME.png in $PWD: $shot"
    exit 1
    ;;
esac
[ -s "$shot" ] || {
    echo "FAILED: $shot is missing or empty"
    exit 1
}
# A PNG's signature, then its IHDR chunk: the width and height, 4 bytes
# each, big-endian.
read -ra head <<<"$(od -An -v -tu1 -N 24 "$shot" | tr '\n' ' ')"
signature="${head[*]:0:8}"
width=$(((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19]))
height=$(((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23]))
if [ "$signature" != "137 80 78 71 13 10 26 10" ] || [ "${head[*]:12:4}" != "73 72 68 82" ]; then
    echo "FAILED: $shot is not a PNG"
    exit 1
fi
if [ "$width" -ne 640 ] || [ "$height" -ne 480 ]; then
    echo "FAILED: $shot is $width x $height, not 640 x 480"
    exit 1
fi
echo "The screenshot: $shot, a PNG of $width x $height"
