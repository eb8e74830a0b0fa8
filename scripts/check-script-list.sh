#!/usr/bin/env bash
# Checks that the table "Every script" of docs/README.md has a line for each
# script of the tree, and none for a script that is not there. A script is a
# file of the tree that is executable or named *.sh. The tree is the files
# git knows (tracked, or new and not ignored) in a checkout, and every file
# but the build folders in a tree exported without git. Fails naming each
# script without its line, and each line without its script.
#   scripts/check-script-list.sh
set -euo pipefail
cd "$(dirname "$0")/.."

list=docs/README.md

tree_files() {
    if [ -e .git ] && command -v git >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        # What a build or npm leaves in the tree (.gitignore), and git's own.
        find . \( -path './.git' -o -path './build*' -o -path './out' -o -path './obj-*' \
            -o -path './browser/node_modules' -o -path './debian/.debhelper' \
            -o -path './debian/quorvel3' -o -path './debian/tmp' \) -prune \
            -o -type f -printf '%P\0'
    fi
}

scripts() {
    local file
    tree_files | while IFS= read -r -d '' file; do
        # Tracked but deleted, in a checkout.
        [ -e "$file" ] || continue
        if [ -x "$file" ] || [[ $file == *.sh ]]; then printf '%s\n' "$file"; fi
    done | sort -u
}

# The first cell of each row of the table, the script's path in backquotes.
listed() {
    awk '/^## / { inside = ($0 == "## Every script") }
        inside && /^\| `/ { split($0, cell, "`"); print cell[2] }' "$list" | sort -u
}

found=$(scripts)
named=$(listed)
if [ -z "$named" ]; then
    echo "$list: no table under \"## Every script\""
    exit 1
fi
unlisted=$(comm -23 <(echo "$found") <(echo "$named"))
missing=$(comm -13 <(echo "$found") <(echo "$named"))
if [ -z "$unlisted" ] && [ -z "$missing" ]; then
    echo "$list lists every script of the tree."
    exit 0
fi
while IFS= read -r script; do
    [ -z "$script" ] || echo "$list has no line for the script $script"
done <<<"$unlisted"
while IFS= read -r script; do
    [ -z "$script" ] || echo "$list has a line for $script, which is not a script of the tree"
done <<<"$missing"
exit 1
