#!/usr/bin/env bash
# Installs what is missing, then runs every test there is, part by part, and
# ends with a table of every check and part and how each went, each skipped
# one with its reason (scripts/lib/report.sh). A part that fails does not
# stop the others; the status is 0 only when all of them passed.
#   ./test.sh            every part
#   ./test.sh PART...    those parts alone
#   ./test.sh help       the parts, a line each
# Each part is a script in scripts/test/, and runs alone just as well.
#
# Two parts run at a time (QUORVEL3_PARTS_AT_ONCE, 1 for one after another):
# most of a part's time goes to one process at once (a link, a browser, a
# program under qemu or valgrind, a download, apt), so two side by side keep
# a small machine's CPUs busy. Each one's output goes to build/parts/PART.log
# and is shown whole once it ends; a part run alone shows it as it comes.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/lib/report.sh

parts=(native package windows web arches releases)
describe() {
    case $1 in
    native) echo "format, warnings, clang, static analysis, unit and end-to-end tests, sanitizers" ;;
    package) echo "the Debian package: reproducible, lintian-clean, tested in a throwaway Debian" ;;
    windows) echo "quorvel3.exe cross-built with mingw-w64, its zip, the end-to-end tests under Wine" ;;
    web) echo "the page built with Emscripten, checked in the browser" ;;
    arches) echo "arm64, i386 and s390x: cross-built against their own SDL, tested under qemu-user" ;;
    releases) echo "Debian 13 and unstable (SDL 3 under sdl2-compat): built, tested and packaged, ./test.sh native and a first ./run.sh in each" ;;
    esac
}

usage() {
    echo "usage: ./test.sh [PART...]   with no PART, all of them; the parts:"
    local part
    for part in "${parts[@]}"; do printf '  %-8s %s\n' "$part" "$(describe "$part")"; done
}

chosen=()
for arg in "$@"; do
    case $arg in
    help | -h | --help)
        usage
        exit 0
        ;;
    esac
    if [ -z "$(describe "$arg")" ]; then
        echo "./test.sh: no such part: $arg" >&2
        usage >&2
        exit 2
    fi
    chosen+=("$arg")
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${parts[@]}")

at_once=${QUORVEL3_PARTS_AT_ONCE:-2}
if ! [[ $at_once =~ ^[1-9][0-9]*$ ]]; then
    echo "./test.sh: QUORVEL3_PARTS_AT_ONCE must be a whole number from 1 up, not \"$at_once\"" >&2
    exit 2
fi
[ ${#chosen[@]} -gt 1 ] || at_once=1

# The web part first, beside releases: cold, it begins with SDL's configure
# for Emscripten, a long chain of compiler runs one after another (11
# minutes on two busy CPUs), while releases' cold start is mostly downloads.
# Then the longest first, so that the last to end is a short one.
queue=()
for part in web releases native arches package windows; do
    [[ " ${chosen[*]} " == *" $part "* ]] && queue+=("$part")
done

out=build/parts
rm -rf "$out"
mkdir -p "$out"
report_start
declare -A pid_of started seconds_of status_of
running=()

# A part's checks go to a results file of its own, added to the table in the
# order of the parts once all have ended; its status to PART.status.
run_part() {
    local part=$1 status=0
    : >"$out/$part.results"
    QUORVEL3_RESULTS=$out/$part.results bash "scripts/test/$part.sh" || status=$?
    echo "$status" >"$out/$part.status"
}

start_part() {
    local part=$1
    started[$part]=$SECONDS
    echo
    if [ "$at_once" -eq 1 ]; then
        echo "##### $part: $(describe "$part")"
        run_part "$part"
        end_part "$part"
        return
    fi
    echo "##### $part: started ($(describe "$part")); its output, shown once it ends: $out/$part.log"
    run_part "$part" >"$out/$part.log" 2>&1 &
    pid_of[$part]=$!
    running+=("$part")
}

end_part() {
    local part=$1
    seconds_of[$part]=$((SECONDS - started[$part]))
    status_of[$part]=$(cat "$out/$part.status" 2>/dev/null || echo "none: it was stopped")
    if [ "$at_once" -gt 1 ]; then
        echo
        echo "##### $part: $(describe "$part")"
        cat "$out/$part.log"
    fi
    echo "##### $part: ended after ${seconds_of[$part]} s, status ${status_of[$part]}"
}

# However the script ends, the parts still running end with it: each part's
# script cleans up after itself on SIGTERM.
stop_parts() {
    local part
    for part in "${running[@]}"; do
        pkill -TERM -P "${pid_of[$part]}" 2>/dev/null || true
    done
    wait
}
trap stop_parts EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

while [ ${#queue[@]} -gt 0 ] || [ ${#running[@]} -gt 0 ]; do
    while [ ${#queue[@]} -gt 0 ] && [ ${#running[@]} -lt "$at_once" ]; do
        part=${queue[0]}
        queue=("${queue[@]:1}")
        start_part "$part"
    done
    [ ${#running[@]} -gt 0 ] || continue
    wait -n || true
    still=()
    for part in "${running[@]}"; do
        if kill -0 "${pid_of[$part]}" 2>/dev/null; then
            still+=("$part")
        else
            wait "${pid_of[$part]}" 2>/dev/null || true
            end_part "$part"
        fi
    done
    running=("${still[@]}")
done

for part in "${chosen[@]}"; do
    [ ! -f "$out/$part.results" ] || cat "$out/$part.results" >>"$QUORVEL3_RESULTS"
    if [ "${status_of[$part]}" = 0 ]; then
        report_seconds=${seconds_of[$part]} pass "part $part"
    else
        report_seconds=${seconds_of[$part]} fail "part $part" "its output above says where" || true
    fi
done

report_table "The checks and the parts"
