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
. scripts/lib/ending.sh
. scripts/lib/report.sh
. scripts/lib/side_by_side.sh
. scripts/lib/sysroot.sh
. scripts/lib/testbed.sh

# The parts, in the order they start when all run: the web part first,
# beside releases: cold, it begins with SDL's configure for Emscripten, a
# long chain of compiler runs one after another (11 minutes on two busy
# CPUs), while releases' cold start is mostly downloads. Then the longest
# first, so that the last to end is a short one.
parts=()
declare -A what_of
while IFS='|' read -r part what; do
    parts+=("$part")
    what_of[$part]=$what
done <<EOF
web|the page built with Emscripten, checked in the browser
releases|each current Debian but this machine's (of $testbed_said, each on its own SDL): the package's checks, ./test.sh native and a first ./run.sh
native|format, warnings, clang, static analysis, unit and end-to-end tests, sanitizers
arches|$(arches_said): cross-built against their own SDL, tested under qemu-user
package|the Debian package on this machine's release: reproducible, lintian-clean, tested in a throwaway Debian
windows|quorvel3.exe cross-built with mingw-w64, its zip, the end-to-end tests under Wine
EOF
describe() { echo "${what_of[$1]:-}"; }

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

queue=()
for part in "${parts[@]}"; do
    [[ " ${chosen[*]} " == *" $part "* ]] && queue+=("$part")
done

out=build/parts
rm -rf "$out"
mkdir -p "$out"
report_start
declare -A seconds_of status_of

# A part's checks go to a results file of its own, added to the table in the
# order of the parts once all have ended.
run_part() {
    : >"$out/$1.results"
    QUORVEL3_RESULTS=$out/$1.results bash "scripts/test/$1.sh"
}

side_by_side_started() {
    echo
    if [ "$at_once" -eq 1 ]; then
        echo "##### $1: $(describe "$1")"
    else
        echo "##### $1: started ($(describe "$1")); its output, shown once it ends: $out/$1.log"
    fi
}

side_by_side_ended() {
    status_of[$1]=$2
    seconds_of[$1]=$3
    if [ "$at_once" -gt 1 ]; then
        echo
        echo "##### $1: $(describe "$1")"
        cat "$out/$1.log"
    fi
    local not_run
    not_run=$(report_not_run "$out/$1.results")
    echo "##### $1: ended after $3 s, status $2${not_run:+ ($not_run)}"
}

# While parts run side by side, their output is in the logs: every
# $side_by_side_every seconds, a line for each says how long it has run and
# the last line it wrote, the step it is at.
if [ "$at_once" -gt 1 ]; then
    side_by_side_running_now() { side_by_side_say_where "$out" "##### " "$@"; }
fi

# However the script ends, the parts still running end with it: each part's
# script cleans up after itself on SIGTERM.
on_end side_by_side_stop
side_by_side "$at_once" "$out" run_part "${queue[@]}"

for part in "${chosen[@]}"; do
    [ ! -f "$out/$part.results" ] || cat "$out/$part.results" >>"$QUORVEL3_RESULTS"
    if [ "${status_of[$part]:-}" = 0 ]; then
        # A check that could not be run fails nothing, but the row says so.
        report_seconds=${seconds_of[$part]} pass "part $part" "$(report_not_run "$out/$part.results")"
    else
        report_seconds=${seconds_of[$part]} fail "part $part" "its output above says where" || true
    fi
done

report_table "The checks and the parts"
