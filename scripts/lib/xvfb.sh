# Sourced by run.sh, bench.sh and scripts/lib/web-page.sh: a virtual X display.
#   xvfb_start [SCREEN]
#                starts Xvfb on a free display number in the background, in a
#                session of its own (the terminal's Ctrl-C goes to the script
#                alone, which ends it in its own time), with the arguments in
#                xvfb.args beside this file, and SCREEN (such as 1280x1024x24)
#                in place of the size they give. Sets xvfb_pid at once, for
#                the caller's cleanup to end, and xvfb_display (":N") once it
#                listens; fails when Xvfb ends without listening, or has not
#                listened within 5 minutes on a quiet machine (times
#                QUORVEL3_TIME_SCALE, scripts/lib/time-scale.sh), when it is
#                ended.
# Xvfb writes the number it chose to a file, named in xvfb_number_file while
# it is there: a cleanup that runs meanwhile removes it. What it says on the
# way is dropped: it tries one number after another and says "server already
# running" of each one in use, which is no fault.

# The server's arguments after the display, one line, word by word: the
# tests start their own with the same (tests/xdisplay.cpp).
xvfb_args_file=$(dirname "${BASH_SOURCE[0]}")/xvfb.args
. "$(dirname "${BASH_SOURCE[0]}")/time-scale.sh"

xvfb_start() {
    local args=() i limit
    limit=$(time_scaled 300) || return 1
    read -ra args <"$xvfb_args_file" || [ ${#args[@]} -gt 0 ] || {
        echo "xvfb_start: no arguments in $xvfb_args_file" >&2
        return 1
    }
    if [ -n "${1:-}" ]; then
        for i in "${!args[@]}"; do
            [ "${args[i]}" != -screen ] || args[i + 2]=$1
        done
    fi
    xvfb_display=
    xvfb_number_file=$(mktemp)
    setsid Xvfb -displayfd 3 "${args[@]}" 3>"$xvfb_number_file" 2>/dev/null &
    xvfb_pid=$!
    # It takes well under a second, but a busy machine has held it for over
    # 100 s (docs/testing.md): the wait is for the number, its end or the limit.
    local deadline=$((SECONDS + limit))
    while [ ! -s "$xvfb_number_file" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.05
    done
    [ -s "$xvfb_number_file" ] && xvfb_display=":$(cat "$xvfb_number_file")"
    [ -n "$xvfb_display" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$xvfb_number_file"
    xvfb_number_file=
    [ -n "$xvfb_display" ]
}
