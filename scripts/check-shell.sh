#!/usr/bin/env bash
# Runs shellcheck over every shell file of the tree (scripts/lib/tree.sh): each
# named *.sh, and each whose #! line runs sh or bash (.ci/run,
# debian/tests/*; debian/rules is make's), at -S warning, following what
# each sources. A check left out is named with its reason: those of every
# file in .shellcheckrc, the others at their lines. Fails naming each
# finding, and each EXIT trap set elsewhere than in on_end. Needs the
# package shellcheck (in scripts/lib/deps.sh's CHECK_PACKAGES).
#   scripts/check-shell.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/tree.sh

shell_files() {
    local file first
    tree_files | while IFS= read -r -d '' file; do
        if [[ $file == *.sh ]]; then
            printf '%s\0' "$file"
            continue
        fi
        IFS= read -r first <"$file" || true
        # sh, dash or bash, by path or through env.
        if [[ $first =~ ^#!.*[/\ ](ba|da)?sh([[:space:]]|$) ]]; then printf '%s\0' "$file"; fi
    done
}

count=0
files=()
while IFS= read -r -d '' file; do
    files+=("$file")
    count=$((count + 1))
done < <(shell_files)
# A file at a time, side by side: each follows its own sources.
printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc)" shellcheck --external-sources --severity=warning
echo "shellcheck: $count shell files, no findings."

# One set of traps: an EXIT trap is on_end's (scripts/lib/ending.sh), which
# sets the signals' beside it; a script's own would leave them out.
raw=$(for file in "${files[@]}"; do
    [ "$file" = scripts/lib/ending.sh ] ||
        grep -HnE '^[[:space:]]*trap[[:space:]]+[^-[:space:]].*[[:space:]](EXIT|0)([[:space:]]|$)' "$file" || true
done)
if [ -n "$raw" ]; then
    echo "An EXIT trap of its own, where on_end (scripts/lib/ending.sh) should be:"
    echo "$raw"
    exit 1
fi
echo "Every EXIT trap is on_end's."
