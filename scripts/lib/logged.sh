# shellcheck shell=bash
# Sourced by the scripts whose steps run a command (the parts of ./test.sh,
# scripts/lib/web-page.sh, scripts/lib/native-build.sh, scripts/lib/sysroot.sh,
# scripts/lib/report.sh): the one step runner, and the one way to say that
# something cannot be had today.
#   logged [OPTION...] WHAT LOG COMMAND...
#       runs COMMAND, its output (standard output and error) in the file
#       LOG. When it fails, it names WHAT, shows the end of LOG and ends the
#       script, with a failed check of WHAT where the script reports its
#       checks (report.sh), whose seconds are COMMAND's. The options:
#   --check
#       the step is the check WHAT (report.sh's report_ran): it passes or
#       fails in the table, with COMMAND's seconds and the tests it skipped,
#       and logged returns COMMAND's status instead of ending the script
#   --show
#       COMMAND's output is shown as it comes too, and not again when it
#       fails; LOG may be empty then, for a file of its own, removed after
#   --progress
#       says how far COMMAND is at each quarter of the way, by the "[ 42%]"
#       that CMake's build prints at its lines (scripts/lib/progress.sh)
#   --skips FILE
#       for --check: the tests skipped are read from the GoogleTest output
#       FILE, not from LOG (CTest keeps it in Testing/Temporary/LastTest.log)
#   --unavailable PATTERN
#       a failure whose LOG has a line that matches PATTERN (grep -E), the
#       tool's own words for what it could not get, is not the step's: that
#       line goes to unavailable_why, and logged returns 2
#   logged_failed WHAT LOG
#       what logged does once COMMAND has failed, for a caller that ran it
#       and looked at LOG first
#   logged_end LOG
#       the end of LOG, as a failure shows it: its last 40 lines, each
#       marked as the log's
#   unavailable_why
#       the reason, in the tool's own words (apt's line, say), why what a
#       function was to make cannot be had today: a function that returns 2
#       for that (logged, testbed_make, sysroot) leaves it here, for its
#       caller to report the check as not run with it

. "$(dirname "${BASH_SOURCE[0]}")/progress.sh"

unavailable_why=

logged() {
    local check='' show='' progress='' skips='' unavailable=''
    while :; do
        case $1 in
        --check) check=1 ;;
        --show) show=1 ;;
        --progress) progress=1 ;;
        --skips)
            skips=$2
            shift
            ;;
        --unavailable)
            unavailable=$2
            shift
            ;;
        *) break ;;
        esac
        shift
    done
    local what=$1 log=$2 status=0 begun=$SECONDS own=''
    shift 2
    if [ -z "$log" ]; then
        log=$(mktemp)
        own=1
    fi
    # Each in a list that may fail, so that a failure under set -e comes
    # here, with its status.
    if [ -n "$show" ]; then
        { "$@" 2>&1 | tee "$log"; status=${PIPESTATUS[0]}; } || true
    elif [ -n "$progress" ]; then
        { "$@" 2>&1 | tee "$log" | progress_filter progress_cmake "$what"; status=${PIPESTATUS[0]}; } || true
    else
        "$@" >"$log" 2>&1 || status=$?
    fi
    local seconds=$((SECONDS - begun))
    # shellcheck disable=SC2034 # unavailable_why is the caller's
    if [ "$status" -ne 0 ] && [ -n "$unavailable" ] &&
        unavailable_why=$(grep -m 1 -E -- "$unavailable" "$log"); then
        [ -z "$own" ] || rm -f "$log"
        return 2
    fi
    if [ -n "$check" ]; then
        report_seconds=$seconds report_ran "$what" "$log" "$status" "$show" "$skips"
        [ -z "$own" ] || rm -f "$log"
        return "$status"
    fi
    [ -z "$own" ] || rm -f "$log"
    [ "$status" -eq 0 ] || report_seconds=$seconds logged_shown=$show logged_failed "$what" "$log"
}

logged_failed() {
    local what=$1 log=$2
    local where="see the end of $log above"
    if [ -n "${logged_shown:-}" ]; then
        echo "${0##*/}: $what failed (its output is above)"
        where="its output is above"
    else
        echo "${0##*/}: $what failed; the end of $log:"
        logged_end "$log"
    fi
    if declare -F fail >/dev/null && [ -n "${QUORVEL3_RESULTS:-}" ]; then
        fail "$what" "$where" || true
    fi
    exit 1
}

logged_end() { tail -n 40 "$1" | sed 's/^/|  /'; }
