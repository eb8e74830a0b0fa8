# Sourced by run.sh, bench.sh and scripts/lib/web.sh: a virtual X display.
#   xvfb_start [SCREEN]
#                starts Xvfb on a free display number in the background, in a
#                session of its own (the terminal's Ctrl-C goes to the script
#                alone, which ends it in its own time). Sets xvfb_pid at once,
#                for the caller's cleanup to end, and xvfb_display (":N") once
#                it listens; fails when Xvfb ends without listening.
# Xvfb writes the number it chose to a file, named in xvfb_number_file while
# it is there: a cleanup that runs meanwhile removes it.

xvfb_start() {
    xvfb_display=
    xvfb_number_file=$(mktemp)
    setsid Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$xvfb_number_file" 2>/dev/null &
    xvfb_pid=$!
    # It takes well under a second; the wait is for the number or for its end.
    while [ ! -s "$xvfb_number_file" ] && kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.05; done
    [ -s "$xvfb_number_file" ] && xvfb_display=":$(cat "$xvfb_number_file")"
    rm -f "$xvfb_number_file"
    xvfb_number_file=
    [ -n "$xvfb_display" ]
}
