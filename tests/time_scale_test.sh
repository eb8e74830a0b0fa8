#!/usr/bin/env bash
# The scripts' reading of QUORVEL3_TIME_SCALE (scripts/lib/time-scale.sh)
# against every case of its rule (tests/time_scale_cases.txt), and its limits
# rounded up to whole seconds. Run by CTest; fails naming each case it reads
# otherwise.
#   tests/time_scale_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/time-scale.sh

failed=0
wrong() {
    echo "FAILED: $*"
    failed=1
}

while IFS= read -r line; do
    [[ -z $line || $line == '#'* ]] && continue
    value=${line%%|*} expected=${line#*|}
    status=0
    if [ "$value" = '(unset)' ]; then
        got=$(unset QUORVEL3_TIME_SCALE; time_scale 2>/dev/null) || status=$?
    else
        got=$(QUORVEL3_TIME_SCALE=$value time_scale 2>/dev/null) || status=$?
    fi
    if [ "$expected" = rejected ]; then
        [ "$status" -eq 2 ] || wrong "\"$value\": read as \"$got\" (status $status), not rejected with status 2"
    elif [ "$status" -ne 0 ]; then
        wrong "\"$value\": rejected (status $status), not read as $expected"
    elif ! LC_ALL=C awk -v got="$got" -v expected="$expected" 'BEGIN { exit !(got + 0 == expected + 0) }'; then
        wrong "\"$value\": read as $got, not $expected"
    fi
done <tests/time_scale_cases.txt

# Limits of a quiet machine, rounded up once scaled.
got=$(QUORVEL3_TIME_SCALE=1.5 time_scaled 1 10 0.2 | paste -sd ' ')
[ "$got" = "2 15 1" ] || wrong "1, 10 and 0.2 s times 1.5: $got, not 2 15 1"
QUORVEL3_TIME_SCALE=x time_scaled 10 >/dev/null 2>&1 && wrong "a rejected multiplier: time_scaled did not fail"
time_scaled 10s >/dev/null 2>&1 && wrong "time_scaled 10s: not refused"

[ "$failed" -eq 0 ] && echo "The scripts read QUORVEL3_TIME_SCALE as tests/time_scale_cases.txt says."
exit "$failed"
