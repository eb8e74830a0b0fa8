# Sourced by test.sh and the parts (scripts/test/*.sh): one way of reporting
# a check, and one table of how they went.
#   report_start            makes the results file, unless QUORVEL3_RESULTS
#                           already names one (a part run by test.sh adds to
#                           test.sh's), and exports QUORVEL3_RESULTS
#   pass WHAT [DETAIL]      a check that passed
#   fail WHAT DETAIL        a check that failed; returns 1, so that under
#                           set -e the script stops there as at a failed
#                           command (`|| true` goes on)
#   skip WHAT REASON        a check left out here on purpose, and why
#   not_run WHAT REASON     a check that could not be run here today (a
#                           release whose packages cannot be had, say): it
#                           does not fail the run, but it is named
#   check WHAT COMMAND...   runs COMMAND, its output shown as it comes, and
#                           passes, or fails with the output's last line (or
#                           its status) as the detail; returns its status
#   report_table TITLE      the table of the checks recorded since this
#                           script's report_start, then the sums; returns 1
#                           when one of them failed
# Each records a line in the file and prints one as it does:
#   PASS: WHAT[: DETAIL]   FAIL: WHAT: DETAIL   SKIP: WHAT: REASON
#   NOT RUN: WHAT: REASON
# A check's seconds are those since the script's previous record (or its
# report_start); report_seconds=N before the call gives them instead.
#
# The results file, for whatever else writes to it (the browser checks'
# node module does): one line for each check, in the order they ended,
#   STATUS<TAB>SECONDS<TAB>WHAT<TAB>DETAIL
# STATUS is passed, failed, skipped or not-run; SECONDS a whole number;
# WHAT and DETAIL plain text without tabs or line breaks, DETAIL possibly
# empty. Lines are appended whole, each with one write, so that writers may
# share the file.

report_start() {
    if [ -z "${QUORVEL3_RESULTS:-}" ]; then
        QUORVEL3_RESULTS=$(mktemp "${TMPDIR:-/tmp}/quorvel3-results.XXXXXX")
        report_own_file=1
    fi
    export QUORVEL3_RESULTS
    # This script's table starts after what is there already.
    report_first=$(($(wc -l <"$QUORVEL3_RESULTS") + 1))
    report_last=$SECONDS
}

# Tabs and line breaks would split the line.
report_clean() { tr '\t\n\r' '   ' <<<"$1" | sed 's/ *$//'; }

# report_record STATUS LABEL WHAT DETAIL
report_record() {
    local status=$1 label=$2 what detail seconds
    what=$(report_clean "$3")
    detail=$(report_clean "${4:-}")
    seconds=${report_seconds:-$((SECONDS - ${report_last:-$SECONDS}))}
    report_last=$SECONDS
    printf '%s\t%s\t%s\t%s\n' "$status" "$seconds" "$what" "$detail" >>"${QUORVEL3_RESULTS:?report_start first}"
    echo "$label: $what${detail:+: $detail}"
}

pass() { report_record passed PASS "$1" "${2:-}"; }
fail() {
    report_record failed FAIL "$1" "${2:?fail WHAT DETAIL}"
    return 1
}
skip() { report_record skipped SKIP "$1" "${2:?skip WHAT REASON}"; }
not_run() { report_record not-run "NOT RUN" "$1" "${2:?not_run WHAT REASON}"; }

check() {
    local what=$1 output status=0 last
    shift
    output=$(mktemp)
    "$@" 2>&1 | tee "$output" || status=${PIPESTATUS[0]}
    last=$(grep -v '^[[:space:]]*$' "$output" | tail -n 1 || true)
    rm -f "$output"
    if [ "$status" -eq 0 ]; then
        pass "$what" "$last"
    else
        fail "$what" "${last:-ended with status $status}" || true
        return "$status"
    fi
}

report_table() {
    local title=$1 lines
    lines=$(tail -n "+${report_first:-1}" "${QUORVEL3_RESULTS:?report_start first}")
    echo
    echo "##### $title"
    awk -F '\t' 'NF == 0 { next }
        {
            printf "%-8s %5d s  %s%s\n", $1, $2, $3, ($4 == "" ? "" : ": " $4)
            count[$1]++
        }
        END {
            printf "%d passed, %d failed, %d skipped, %d not run\n",
                count["passed"], count["failed"], count["skipped"], count["not-run"]
        }' <<<"$lines"
    [ -z "${report_own_file:-}" ] || rm -f "$QUORVEL3_RESULTS"
    ! grep -q '^failed	' <<<"$lines"
}
