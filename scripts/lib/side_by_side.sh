# shellcheck shell=bash
# Sourced by the scripts that run several jobs at once (test.sh's parts,
# arches.sh's architectures, releases.sh's releases):
#   side_by_side AT_ONCE LOGS FUNCTION NAME...
#       runs FUNCTION NAME for each NAME, AT_ONCE of them at a time in the
#       order given, each in a subshell with its output in LOGS/NAME.log
#       (AT_ONCE 1: one after another, the output shown as it comes, and
#       no log). Before each starts it calls side_by_side_started
#       NAME, and when each ends side_by_side_ended NAME STATUS SECONDS,
#       where the caller defines them (the log is whole by then). Where
#       the caller defines side_by_side_running_now, it is called every
#       $side_by_side_every seconds (25) while jobs run, with each job
#       still running and its seconds so far, NAME SECONDS NAME SECONDS...,
#       so that a caller whose jobs' output goes to logs can say how far
#       they are.
#       FUNCTION runs under set -e where the caller has it: side_by_side
#       always returns 0, and is never to be called where its status is
#       tested (with || or in an if), which would turn set -e off in the
#       jobs too. A job's status goes to side_by_side_ended.
#   side_by_side_say_where LOGS PREFIX NAME SECONDS...
#       for a side_by_side_running_now: a line for each job NAME, PREFIX
#       first, of how long it has run and the last line of its log in
#       LOGS, the step it is at (a part's own jobs say theirs in the part's
#       log, and so on up)
#   side_by_side_stop [SIGNAL]
#       ends the jobs still running, and all they started (for on_end,
#       scripts/lib/ending.sh): SIGNAL (TERM unless named) to each job's
#       children, which each one's own cleanup hears, then TERM to the job
#       itself

declare -A side_by_side_pid=()
side_by_side_running=()
side_by_side_every=${side_by_side_every:-25}
# A sleep that ends at the next of those calls, where there are any.
side_by_side_ticker=

side_by_side() {
    local at_once=$1 logs=$2 job=$3
    shift 3
    local queue=("$@") name
    declare -A begun=()
    mkdir -p "$logs"
    while [ ${#queue[@]} -gt 0 ] || [ ${#side_by_side_running[@]} -gt 0 ]; do
        while [ ${#queue[@]} -gt 0 ] && [ ${#side_by_side_running[@]} -lt "$at_once" ]; do
            name=${queue[0]}
            queue=("${queue[@]:1}")
            ! declare -F side_by_side_started >/dev/null || side_by_side_started "$name"
            begun[$name]=$SECONDS
            # In the background even one at a time: a job run where its
            # status is tested would run without set -e.
            if [ "$at_once" -eq 1 ]; then
                ("$job" "$name") &
            else
                ("$job" "$name") >"$logs/$name.log" 2>&1 &
            fi
            side_by_side_pid[$name]=$!
            side_by_side_running+=("$name")
        done
        [ ${#side_by_side_running[@]} -gt 0 ] || continue
        local pids=() ended=
        for name in "${side_by_side_running[@]}"; do pids+=("${side_by_side_pid[$name]}"); done
        if declare -F side_by_side_running_now >/dev/null; then
            [ -n "$side_by_side_ticker" ] || {
                sleep "$side_by_side_every" &
                side_by_side_ticker=$!
            }
            pids+=("$side_by_side_ticker")
        fi
        wait -n -p ended "${pids[@]}" || true
        if [ -n "$side_by_side_ticker" ] && [ "${ended:-}" = "$side_by_side_ticker" ]; then
            side_by_side_ticker=
            local now=()
            for name in "${side_by_side_running[@]}"; do now+=("$name" $((SECONDS - begun[$name]))); done
            side_by_side_running_now "${now[@]}"
            continue
        fi
        local still=() status
        for name in "${side_by_side_running[@]}"; do
            if kill -0 "${side_by_side_pid[$name]}" 2>/dev/null; then
                still+=("$name")
                continue
            fi
            status=0
            wait "${side_by_side_pid[$name]}" 2>/dev/null || status=$?
            # Its number may be another process's from now on.
            unset "side_by_side_pid[$name]"
            ! declare -F side_by_side_ended >/dev/null ||
                side_by_side_ended "$name" "$status" $((SECONDS - begun[$name]))
        done
        side_by_side_running=("${still[@]}")
    done
    side_by_side_stop_ticker
}

side_by_side_say_where() {
    local logs=$1 prefix=$2 last
    shift 2
    while [ $# -gt 0 ]; do
        # A progress bar's carriage returns make many lines of one.
        last=$(tail -c 4096 "$logs/$1.log" 2>/dev/null | tr '\r' '\n' |
            grep -v '^[[:space:]]*$' | tail -n 1 | cut -c 1-160 || true)
        echo "$prefix$1: running for $2 s, at: ${last:-(nothing written yet)}"
        shift 2
    done
}

side_by_side_stop_ticker() {
    [ -z "$side_by_side_ticker" ] || kill "$side_by_side_ticker" 2>/dev/null || true
    side_by_side_ticker=
}

side_by_side_stop() {
    local signal=${1:-TERM} name pid
    side_by_side_stop_ticker
    for name in "${side_by_side_running[@]}"; do
        pid=${side_by_side_pid[$name]:-}
        [ -n "$pid" ] || continue
        pkill "-$signal" -P "$pid" 2>/dev/null || true
        kill -TERM "$pid" 2>/dev/null || true
    done
    wait
}
