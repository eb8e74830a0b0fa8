#!/usr/bin/env bash
# Checks that the table "Every script" of docs/README.md has a line for each
# script of the tree, and none for a script that is not there. A script is a
# file of the tree (scripts/lib/tree.sh) that is executable or named *.sh.
# Fails naming each script without its line, and each line without its
# script; and each script that starts with #! (one to run, not to source)
# but has no run bit.
#   scripts/check-script-list.sh
set -euo pipefail
cd "$(dirname "$0")/.."

list=docs/README.md

. scripts/lib/tree.sh

scripts() {
    local file
    tree_files | while IFS= read -r -d '' file; do
        if [ -x "$file" ] || [[ $file == *.sh ]]; then printf '%s\n' "$file"; fi
    done | sort -u
}

# The first cell of each row of the table, the script's path in backquotes.
listed() {
    awk '/^## / { inside = ($0 == "## Every script") }
        inside && /^\| `/ { split($0, cell, "`"); print cell[2] }' "$list" | sort -u
}

# A script to run, without the bit that lets it run.
not_runnable() {
    local file
    while IFS= read -r file; do
        [ -z "$file" ] || [ -x "$file" ] || [ "$(head -c 2 "$file")" != '#!' ] || echo "$file"
    done
}

found=$(scripts)
named=$(listed)
stuck=$(not_runnable <<<"$found")
if [ -z "$named" ]; then
    echo "$list: no table under \"## Every script\""
    exit 1
fi
unlisted=$(comm -23 <(echo "$found") <(echo "$named"))
missing=$(comm -13 <(echo "$found") <(echo "$named"))
if [ -z "$unlisted" ] && [ -z "$missing" ] && [ -z "$stuck" ]; then
    echo "$list lists every script of the tree."
    exit 0
fi
while IFS= read -r script; do
    [ -z "$script" ] || echo "$list has no line for the script $script"
done <<<"$unlisted"
while IFS= read -r script; do
    [ -z "$script" ] || echo "$list has a line for $script, which is not a script of the tree"
done <<<"$missing"
while IFS= read -r script; do
    [ -z "$script" ] || echo "$script starts with #! but has no run bit (chmod +x $script)"
done <<<"$stuck"
exit 1
