# shellcheck shell=bash
# Sourced by the scripts that start what must not outlive them:
#   on_end COMMAND   runs COMMAND however the script ends: at its end, at an
#                    exit, and at a closed terminal (HUP), Ctrl-C (INT) or
#                    kill (TERM), each of which ends the script with the
#                    status a shell gives it (129, 130, 143)
# Set it before starting anything, so that nothing can be left behind.
on_end() {
    # shellcheck disable=SC2064 # the command is the caller's, as it is now
    trap "$1" EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}
