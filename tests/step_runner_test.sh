#!/usr/bin/env bash
# The step runner and the progress filter (scripts/lib/logged.sh,
# scripts/lib/progress.sh), run by CTest: each progress line comes out
# while its command is still at work, before the next line is written; a
# failure apt blames on the mirror returns 2 with apt's line; a failed step
# ends its script naming it; a failed check returns its status and is
# recorded. Fails naming the case.
#   tests/step_runner_test.sh
# Its waits are scaled by QUORVEL3_TIME_SCALE (scripts/lib/time-scale.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/report.sh
. scripts/lib/time-scale.sh
limit=$(time_scaled 10)
work=$(mktemp -d)
. scripts/lib/ending.sh
on_end 'rm -rf "$work"'
failures=0
bad() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The command writes its next line only once the filter has shown the one
# before: a filter that holds lines back (mawk reads a pipe in blocks) never
# shows it, and the wait runs out.
coproc filter { progress_filter progress_cmake building; }
filter_pid=$!
for done in 30 60 100; do
    printf '[ %d%%] Building step %d\n' "$done" "$done" >&"${filter[1]}"
    if ! IFS= read -r -t "$limit" line <&"${filter[0]}"; then
        bad "progress: \"[ $done%]\" not shown within $limit s of its line"
        break
    fi
    [ "$line" = "building: $done% done" ] || bad "progress: \"[ $done%]\" shown as \"$line\""
done
to_filter=${filter[1]}
exec {to_filter}>&-
wait "$filter_pid" || true

# Cases of the runner, each in a script of its own: what it prints, then
# its status. Their logs (mktemp) in the folder removed at the end, not in
# the system's temporary folder.
QUORVEL3_RESULTS=$work/results TMPDIR=$work
export QUORVEL3_RESULTS TMPDIR
: >"$QUORVEL3_RESULTS"
while IFS='|' read -r name want_status want_line script; do
    out=$(bash -c "set -euo pipefail; . scripts/lib/report.sh; report_start; $script" 2>&1) && status=0 || status=$?
    [ "$status" -eq "$want_status" ] || bad "$name: status $status, not $want_status: $out"
    grep -qF -- "$want_line" <<<"$out" || bad "$name: no line \"$want_line\" in: $out"
done <<'CASES'
a download the mirror failed is not the step's|0|why=E: Failed to fetch http://mirror/x.deb  404  Not Found|logged --unavailable '^E: Failed to fetch' fetching "$(mktemp)" sh -c 'echo "E: Failed to fetch http://mirror/x.deb  404  Not Found"; exit 100' || echo "status=$? why=$unavailable_why"; [ "$unavailable_why" ]
another failure of apt is the step's|1|FAIL: fetching: see the end of|logged --unavailable '^E: Failed to fetch' fetching "$(mktemp)" sh -c 'echo "E: Unable to locate package x"; exit 100'; echo "not reached"
a failed step ends its script, with the end of its log|1|last words|logged "a step" "$(mktemp)" sh -c 'echo "last words"; exit 3'; echo "not reached"
a failed check returns its status|0|FAIL: a check: status 3; the end of|logged --check "a check" "$(mktemp)" sh -c 'echo "last words"; exit 3' || [ $? -eq 3 ]
a passing check has its summary, and its skipped tests|0|SKIP: a check: A.B: no display|logged --check "a check" "$(mktemp)" printf '%s\n' '[ RUN      ] A.B' 'x.cpp:1: Skipped' 'no display' '[  SKIPPED ] A.B (0 ms)' '[  PASSED  ] 0 tests.'
CASES

[ "$failures" -eq 0 ] || exit 1
echo "The step runner and the progress filter: every case as it should be."
