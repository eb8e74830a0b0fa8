#!/usr/bin/env bash
# Installs what is missing, then runs every test there is, part by part, and
# ends with a table of every check and part and how each went, each skipped
# one with its reason (scripts/lib/report.sh). A part that fails does not
# stop the others; the status is 0 only when all of them passed.
#   ./test.sh            every part, in the order below
#   ./test.sh PART...    those parts alone
#   ./test.sh help       the parts, a line each
# Each part is a script in scripts/test/, and runs alone just as well.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/lib/report.sh

parts=(native package windows web arches)
describe() {
    case $1 in
    native) echo "format, warnings, clang, static analysis, unit and end-to-end tests, sanitizers" ;;
    package) echo "the Debian package: reproducible, lintian-clean, tested in a throwaway Debian" ;;
    windows) echo "quorvel3.exe cross-built with mingw-w64, its zip, the end-to-end tests under Wine" ;;
    web) echo "the page built with Emscripten, checked in the browser" ;;
    arches) echo "arm64, i386 and s390x: cross-built against their own SDL, tested under qemu-user" ;;
    esac
}

usage() {
    echo "usage: ./test.sh [PART...]   with no PART, all of them; the parts:"
    local part
    for part in "${parts[@]}"; do printf '  %-8s %s\n' "$part" "$(describe "$part")"; done
}

chosen=()
for arg in "$@"; do
    case $arg in
    help | -h | --help)
        usage
        exit 0
        ;;
    esac
    if [ -z "$(describe "$arg")" ]; then
        echo "./test.sh: no such part: $arg" >&2
        usage >&2
        exit 2
    fi
    chosen+=("$arg")
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${parts[@]}")

report_start
for part in "${chosen[@]}"; do
    echo
    echo "##### $part: $(describe "$part")"
    start=$SECONDS
    if bash "scripts/test/$part.sh"; then
        report_seconds=$((SECONDS - start)) pass "part $part"
    else
        report_seconds=$((SECONDS - start)) fail "part $part" "its output above says where" || true
    fi
done

report_table "The checks and the parts"
