#!/usr/bin/env bash
# Checks that every path of the tree that README.md and docs/*.md name is
# there. Fails naming the doc, its line and each path that is not.
#   scripts/check-doc-paths.sh [DOC...]   the docs above unless DOCs are named
#
# What counts as a path, so that commands, build outputs, cache folders and
# addresses are not taken for one:
#   - a word of a `code span` whose first part is a top-level file or folder
#     of the tree (scripts/lib/tree.sh): `scripts/lib/web-page.sh`, `tests/`,
#     `./run.sh`, `LICENSE`; not `build/test` nor `~/.cache/quorvel3`, which
#     no file of the tree starts with. A word with a pattern or a placeholder
#     in it (* ? [ { < $ ~ = @) is a pattern, not a path. Fenced code blocks
#     are commands and their outputs, and are not read.
#   - the target of a link, [text](target), that is not an address (no
#     "scheme:") nor a bare #anchor: relative to the doc's folder, without
#     its #anchor.
# A path is there when it is a file of the tree or a folder that holds one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/tree.sh

if [ $# -gt 0 ]; then
    docs=("$@")
else
    docs=(README.md docs/*.md)
fi

declare -A in_tree=([.]=1) top
while IFS= read -r -d '' file; do
    in_tree[$file]=1
    top[${file%%/*}]=1
    dir=$file
    while [[ $dir == */* ]]; do
        dir=${dir%/*}
        in_tree[$dir]=1
    done
done < <(tree_files)

# Each doc's candidates, a line each: LINE<TAB>span|link<TAB>TEXT.
candidates() {
    awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            while (match(line, /`[^`]+`/)) {
                print FNR "\tspan\t" substr(line, RSTART + 1, RLENGTH - 2)
                line = substr(line, RSTART + RLENGTH)
            }
            line = $0
            while (match(line, /\]\([^)]+\)/)) {
                print FNR "\tlink\t" substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

faults=0
missing() {
    echo "$1:$2: names $3, which is not in the tree"
    faults=$((faults + 1))
}

for doc in "${docs[@]}"; do
    if [ ! -f "$doc" ]; then
        echo "$doc: no such doc"
        faults=$((faults + 1))
        continue
    fi
    folder=$(dirname "$doc")
    while IFS=$'\t' read -r line kind text; do
        if [ "$kind" = link ]; then
            target=${text%% *} # a link's "title" after the target
            target=${target#<}
            target=${target%>}
            target=${target%%#*}
            [ -n "$target" ] || continue
            [[ ! $target =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]] || continue
            path=$(realpath -m --relative-to=. "$folder/$target")
            [ -n "${in_tree[$path]:-}" ] || missing "$doc" "$line" "$target"
            continue
        fi
        read -ra words <<<"$text"
        for word in "${words[@]}"; do
            word=${word#(}
            word=${word%[.,;:)]}
            word=${word#./}
            [ -n "$word" ] || continue
            [[ ! $word =~ [][*?{}\<\>\$~=@] ]] || continue
            first=${word%%/*}
            if [ -z "$first" ] || [ -z "${top[$first]:-}" ]; then continue; fi
            path=${word%/}
            [ -n "${in_tree[$path]:-}" ] || missing "$doc" "$line" "$word"
        done
    done < <(candidates "$doc")
done

if [ "$faults" -gt 0 ]; then
    echo "$faults paths named in the docs are not in the tree"
    exit 1
fi
echo "Every path the docs name is in the tree (${docs[*]})."
