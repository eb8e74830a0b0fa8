# shellcheck shell=bash
# Sourced by the scripts that start what must not outlive them:
#   on_end COMMAND   runs COMMAND however the script ends: at its end, at an
#                    exit, and at a closed terminal (HUP), Ctrl-C (INT) or
#                    kill (TERM), each of which ends the script with the
#                    status a shell gives it (129, 130, 143)
#   on_stop COMMAND  from then on, Ctrl-C and kill run COMMAND instead, and
#                    the script goes on (a wait they interrupt returns), to
#                    end in its own time; a closed terminal still ends it
#   say_if_deaf_to_ctrl_c HOW
#                    where the script was started with SIGINT ignored (in
#                    the background of another script, say), says that
#                    Ctrl-C cannot stop it, and HOW does: bash keeps a
#                    signal ignored at its start ignored, whatever the traps
# Set it before starting anything, so that nothing can be left behind.
on_end() {
    # shellcheck disable=SC2064 # the command is the caller's, as it is now
    trap "$1" EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

on_stop() {
    # shellcheck disable=SC2064 # the command is the caller's, as it is now
    trap "$1" INT TERM
}

say_if_deaf_to_ctrl_c() {
    # A trap set since (on_end's) does not show where the signal is still
    # ignored.
    if [ "$(trap -p INT)" = "trap -- '' SIGINT" ]; then
        echo "Ctrl-C cannot stop this run: it was started with SIGINT ignored. $1"
    fi
}
