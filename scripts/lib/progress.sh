# shellcheck shell=bash
# Sourced by what says how far a long step is (the step runner of
# scripts/lib/logged.sh, the apt of scripts/lib/deps.sh, the native part's
# clang-tidy): the one progress filter, whose lines come out as their steps
# happen.
#   progress_filter READER [ARG...]
#       reads its standard input a line at a time, as each line comes, and
#       hands each to READER ARG... LINE, which prints what of it is to be
#       seen and counts the way with progress_at
#   progress_at KEY DONE TOTAL MESSAGE
#       prints MESSAGE when DONE of TOTAL has passed the next quarter of the
#       way of KEY (from the first quarter on, each once); a count that goes
#       back, as parallel jobs print theirs out of order, says nothing
#   progress_cmake WHAT LINE
#       a READER for CMake's build: "WHAT: N% done" by the "[ 42%]" that
#       begins its lines
# A loop of the shell's own, and no awk: Debian's default awk, mawk, reads
# a pipe in blocks, and what it prints of them comes all at once at the end.
# The shell's read takes no more than a line, and its echo writes at once.

progress_filter() {
    # progress_at's, for this filter alone.
    local -A progress_next=()
    local progress_line
    while IFS= read -r progress_line || [ -n "$progress_line" ]; do
        "$@" "$progress_line"
    done
}

progress_at() {
    local key=$1 done=$2 total=$3 next
    next=${progress_next[$key]:-1}
    [ "$total" -gt 0 ] && [ $((done * 4)) -ge $((total * next)) ] || return 0
    echo "$4"
    progress_next[$key]=$((done * 4 / total + 1))
}

progress_cmake() {
    [[ $2 =~ ^\[\ *([0-9]+)%\] ]] || return 0
    progress_at build "${BASH_REMATCH[1]}" 100 "$1: ${BASH_REMATCH[1]}% done"
}
