# Sourced by the scripts whose steps say little unless they fail (the
# parts of ./test.sh, scripts/lib/web.sh, scripts/lib/native.sh):
#   logged WHAT NAME COMMAND...   runs COMMAND with its output in
#                                 $logs/NAME.log; on failure names WHAT, shows
#                                 the end of the log and ends the script,
#                                 with a failed check of WHAT where the
#                                 script reports its checks (report.sh)
logged() {
    local what=$1 log=${logs:?}/$2.log
    shift 2
    if ! "$@" >"$log" 2>&1; then
        echo "${0##*/}: $what failed; the end of $log:"
        tail -n 40 "$log"
        if declare -F fail >/dev/null && [ -n "${QUORVEL3_RESULTS:-}" ]; then
            fail "$what" "see the end of $log above" || true
        fi
        exit 1
    fi
}
