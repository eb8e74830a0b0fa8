# Sourced by the test parts: one way of reporting a check, for the shell's
# checks and the browser's alike. Each result is a line of the file that
# QUORVEL3_RESULTS names (made here when unset):
#   STATUS<TAB>SECONDS<TAB>WHAT<TAB>DETAIL   STATUS passed|failed|skipped|not-run
#   pass WHAT [DETAIL]      a check that passed
#   fail WHAT [DETAIL]      one that failed
#   skip WHAT REASON        one that could not run here, and why
#   not_run WHAT REASON     one that did not run, as an earlier step failed
#   check WHAT COMMAND...   passes when COMMAND succeeds
#   report_table TITLE      the results so far, a line each, and a closing
#                           line; fails when a check failed
# SECONDS is the time since the result before.

if [ -z "${QUORVEL3_RESULTS:-}" ]; then
    QUORVEL3_RESULTS=$(mktemp)
fi
export QUORVEL3_RESULTS
report_last=$SECONDS

report_line() {
    local status=$1 what=$2 detail=${3:-}
    printf '%s\t%s\t%s\t%s\n' "$status" $((SECONDS - report_last)) "${what//$'\t'/ }" \
        "${detail//$'\t'/ }" >>"$QUORVEL3_RESULTS"
    report_last=$SECONDS
    echo "$status: $what${detail:+ ($detail)}"
}

pass() { report_line passed "$@"; }
fail() { report_line failed "$@"; }
skip() { report_line skipped "$@"; }
not_run() { report_line not-run "$@"; }

check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

report_table() {
    local status seconds what detail passed=0 failed=0 skipped=0 not_run=0
    echo "##### $1"
    while IFS=$'\t' read -r status seconds what detail; do
        printf '%-8s %5s s  %s%s\n' "$status" "$seconds" "$what" "${detail:+ ($detail)}"
        case $status in
        passed) passed=$((passed + 1)) ;;
        failed) failed=$((failed + 1)) ;;
        skipped) skipped=$((skipped + 1)) ;;
        not-run) not_run=$((not_run + 1)) ;;
        esac
    done <"$QUORVEL3_RESULTS"
    echo "$passed passed, $failed failed, $skipped skipped, $not_run not run"
    [ "$failed" -eq 0 ]
}
