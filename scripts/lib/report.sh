# shellcheck shell=bash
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
#   check WHAT COMMAND...   runs COMMAND, its output shown as it comes,
#                           as the check WHAT (report_ran); returns its
#                           status. A GoogleTest program is run without
#                           --gtest_brief, which leaves out the tests' names
#   ctest_check WHAT DIR [ARG...]
#                           the same of ctest [ARG...] in the build folder
#                           DIR, its skipped tests read from CTest's own log
#   report_ran WHAT LOG STATUS [SHOWN] [SKIPS]
#                           the check WHAT of a command that ended with
#                           STATUS, its output in LOG (shown already when
#                           SHOWN is not empty): a skipped check "WHAT: TEST"
#                           for each test that the GoogleTest output SKIPS
#                           (LOG by default) shows skipped, with its message
#                           as the reason, and for each that CTest did not
#                           run; then a pass, or a failure with its status
#                           and the end of LOG where it was not shown; the
#                           detail is GoogleTest's or CTest's summary where
#                           LOG has one, else, where it was shown, its last
#                           line. The runner of
#                           scripts/lib/logged.sh (logged --check) calls it
#   report_import PREFIX FILE
#                           the checks of another run's results file FILE
#                           (a run in another system, say), each recorded
#                           here as it was, with PREFIX before its name
#   report_not_run FILE     of the checks in the results file FILE that
#                           were not run, how many and which ("1 not run:
#                           s390x"), or nothing where they all ran: for the
#                           row of a part that passed all the same
#   report_rows             the rows of a results file read on standard
#                           input, as report_table shows them, and their sums
#   report_table TITLE      the table of the checks recorded since this
#                           script's report_start, then the sums; returns 1
#                           when one of them failed
# Each records a line in the file and prints one as it does:
#   PASS: WHAT[: DETAIL]   FAIL: WHAT: DETAIL   SKIP: WHAT: REASON
#   NOT RUN: WHAT: REASON
# A check's seconds are its command's, for check and its kin (their skips
# take none), and else those since the script's previous record (or its
# report_start); report_seconds=N before the call gives them instead.
#
# The runner (logged) is scripts/lib/logged.sh's, sourced with this.
#
# The results file, for whatever else writes to it (the browser checks'
# node module does): one line for each check, in the order they ended,
#   STATUS<TAB>SECONDS<TAB>WHAT<TAB>DETAIL
# STATUS is passed, failed, skipped or not-run; SECONDS a whole number;
# WHAT and DETAIL plain text without tabs or line breaks, DETAIL possibly
# empty. Lines are appended whole, each with one write, so that writers may
# share the file.

. "$(dirname "${BASH_SOURCE[0]}")/logged.sh"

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

check() { logged --check --show "$1" "" "${@:2}"; }
ctest_check() {
    local what=$1 dir=$2
    shift 2
    logged --check --show --skips "$dir/Testing/Temporary/LastTest.log" "$what" "" ctest --test-dir "$dir" "$@"
}

report_ran() {
    local what=$1 log=$2 status=$3 shown=${4:-} skips=${5:-$2} detail name reason
    local seconds=${report_seconds:-$((SECONDS - ${report_last:-$SECONDS}))}
    detail=$(grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ tests?|^[0-9]+% tests passed' "$log" | tail -n 1 || true)
    # A log's last line is no summary; a command's last words, shown, are.
    [ -n "$detail" ] || [ -z "$shown" ] || detail=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 || true)
    {
        gtest_skips "$skips"
        # Of those CTest itself did not run, the skipped ones are above.
        sed -nE 's/^\s+[0-9]+ - (.*) \((Disabled|Not Run)\)$/\1\tCTest did not run it (\2), and gives no reason/p' "$log"
    } | while IFS=$'\t' read -r name reason; do report_seconds=0 skip "$what: $name" "$reason"; done
    if [ "$status" -eq 0 ]; then
        report_seconds=$seconds pass "$what" "$detail"
    elif [ -n "$shown" ]; then
        report_seconds=$seconds fail "$what" "status $status${detail:+: $detail}" || true
    else
        report_seconds=$seconds fail "$what" "status $status${detail:+: $detail}; the end of $log below" || true
        logged_end "$log"
    fi
}

# The tests that GoogleTest output FILE shows skipped, "TEST<TAB>REASON"
# a line: the reason is what the test said after its "Skipped".
gtest_skips() {
    [ -f "$1" ] || return 0
    awk '/^\[ RUN      \] / { name = $4; reason = ""; skipping = 0; next }
        /: Skipped$/ { skipping = 1; next }
        /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ {
            print $4 "\t" (reason == "" ? "it gives no reason" : reason)
            skipping = 0
            next
        }
        skipping { sub(/^[ \t]+/, ""); reason = reason (reason == "" ? "" : " ") $0 }' "$1"
}

report_import() {
    local prefix=$1 status seconds what detail label
    [ -f "$2" ] || return 0
    while IFS=$'\t' read -r status seconds what detail; do
        case $status in
        passed) label=PASS ;;
        failed) label=FAIL ;;
        skipped) label=SKIP ;;
        not-run) label="NOT RUN" ;;
        *) continue ;;
        esac
        report_seconds=$seconds report_record "$status" "$label" "$prefix$what" "$detail"
    done <"$2"
}

report_not_run() {
    [ -f "$1" ] || return 0
    awk -F '\t' '$1 == "not-run" { names = names (n++ ? ", " : "") $3 }
        END { if (n) printf "%d not run: %s\n", n, names }' "$1"
}

# The rows of results read on standard input, each a line, then their sums.
report_rows() {
    awk -F '\t' 'NF == 0 { next }
        {
            printf "%-8s %5d s  %s%s\n", $1, $2, $3, ($4 == "" ? "" : ": " $4)
            count[$1]++
        }
        END {
            printf "%d passed, %d failed, %d skipped, %d not run\n",
                count["passed"], count["failed"], count["skipped"], count["not-run"]
        }'
}

report_table() {
    local title=$1 lines
    lines=$(tail -n "+${report_first:-1}" "${QUORVEL3_RESULTS:?report_start first}")
    echo
    echo "##### $title"
    report_rows <<<"$lines"
    [ -z "${report_own_file:-}" ] || rm -f "$QUORVEL3_RESULTS"
    ! grep -q $'^failed\t' <<<"$lines"
}
