# shellcheck shell=bash
# Sourced by the scripts whose waits have limits, and run by CMake for
# CTest's (tests/time_scale.cmake) as a command, `bash
# scripts/lib/time-scale.sh SECONDS...`, which prints what time_scaled
# does: QUORVEL3_TIME_SCALE, the one multiplier of every limit, read with
# the rule tests/time_scale_cases.txt holds (the C++ tests and the browser
# checks read it with the same), and nothing built first: bash and awk,
# which every Debian has.
#   time_scale               prints the multiplier
#   time_scaled SECONDS...   prints each of SECONDS, a limit for a quiet
#                            machine, times the multiplier, rounded up to a
#                            whole second, one a line
# A multiplier the rule rejects: a message, and status 2.

time_scale() {
    local text=${QUORVEL3_TIME_SCALE:-}
    if [ -z "$text" ]; then
        echo 1
        return 0
    fi
    # Digits with at most one point among them; then above 0, and finite
    # (twice infinity is infinity, and twice 0 is 0).
    if [[ $text =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)$ ]] &&
        LC_ALL=C awk -v s="$text" 'BEGIN { s += 0; if (s > 0 && s * 2 != s) { printf "%.17g\n", s; exit 0 } exit 1 }'; then
        return 0
    fi
    echo "QUORVEL3_TIME_SCALE must be a positive number, not \"$text\"" >&2
    return 2
}

time_scaled() {
    local scale seconds
    scale=$(time_scale) || return 2
    for seconds in "$@"; do
        if ! [[ $seconds =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
            echo "time_scaled: not a number of seconds: \"$seconds\"" >&2
            return 2
        fi
    done
    LC_ALL=C awk -v scale="$scale" 'BEGIN {
        for (i = 1; i < ARGC; i++) {
            limit = ARGV[i] * scale
            whole = int(limit)
            printf "%.0f\n", (whole < limit ? whole + 1 : whole)
        }
    }' "$@"
}

# Run, not sourced: the limits given.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    time_scaled "$@"
fi
