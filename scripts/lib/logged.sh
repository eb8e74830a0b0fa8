# Sourced by the scripts whose steps say little unless they fail (the
# parts of ./test.sh, scripts/lib/web.sh, scripts/lib/native.sh):
#   logged WHAT LOG COMMAND...    runs COMMAND with its output in the file
#                                 LOG; on failure names WHAT, shows the end
#                                 of the log and ends the script, with a
#                                 failed check of WHAT where the script
#                                 reports its checks (report.sh)
#   logged --progress WHAT LOG COMMAND...
#                                 the same, and says how far COMMAND is at
#                                 each quarter of the way, by the "[ 42%]"
#                                 that CMake's build prints at its lines
#   logged_failed WHAT LOG        what logged does once COMMAND has failed,
#                                 for a caller that ran it and looked at
#                                 LOG first
. "$(dirname "${BASH_SOURCE[0]}")/progress.sh"

logged() {
    local progress=''
    if [ "$1" = --progress ]; then
        progress=1
        shift
    fi
    local what=$1 log=$2 status=0
    shift 2
    if [ -n "$progress" ]; then
        (set -o pipefail && "$@" 2>&1 | tee "$log" | progress_filter progress_cmake "$what") || status=$?
    else
        "$@" >"$log" 2>&1 || status=$?
    fi
    [ "$status" -eq 0 ] || logged_failed "$what" "$log"
}

logged_failed() {
    local what=$1 log=$2
    echo "${0##*/}: $what failed; the end of $log:"
    tail -n 40 "$log"
    if declare -F fail >/dev/null && [ -n "${QUORVEL3_RESULTS:-}" ]; then
        fail "$what" "see the end of $log above" || true
    fi
    exit 1
}
