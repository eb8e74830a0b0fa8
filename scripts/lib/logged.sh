# Sourced by the cross-build scripts (scripts/test/windows.sh, scripts/test/arches.sh,
# scripts/lib/web.sh):
#   logged WHAT NAME COMMAND...   runs COMMAND with its output in
#                                 $logs/NAME.log; on failure names WHAT, shows
#                                 the end of the log and ends the script
logged() {
    local what=$1 log=${logs:?}/$2.log
    shift 2
    if ! "$@" >"$log" 2>&1; then
        echo "${0##*/}: $what failed; the end of $log:"
        tail -n 40 "$log"
        exit 1
    fi
}
