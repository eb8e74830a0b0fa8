#!/usr/bin/env bash
# clang-tidy on one file of a build, with the flags the build compiles it
# with, its findings on standard output (in the C locale: the caller reads
# its words); then the line "clang-tidy checked FILE", whatever it found, by
# which scripts/test/native.sh, which runs one of these for each file side
# by side, counts how far it is. Ends with clang-tidy's status.
#   scripts/clang-tidy-file.sh BUILD FILE
set -uo pipefail
if [ $# -ne 2 ]; then
    echo "usage: scripts/clang-tidy-file.sh BUILD FILE" >&2
    exit 2
fi
status=0
LC_ALL=C clang-tidy -p "$1" --quiet "$2" 2>&1 || status=$?
echo "clang-tidy checked $2"
exit "$status"
