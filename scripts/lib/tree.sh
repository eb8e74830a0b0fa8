# shellcheck shell=bash
# Sourced: the files of the source tree, for the scripts that copy or check
# it. In a checkout they are the files git knows (tracked, or new and not
# ignored); in a tree exported without git, every file but what a build or
# npm leaves in it (the folders of .gitignore, and a package build's own in
# debian/) and git's own. Either way never a tracked file since deleted, nor
# the folder of a package made in the tree itself (obj-*, which .gitignore
# may not reach): its CMake cache names the tree. Run from the tree's top.
#   tree_files [PATTERN...]  the files' paths, NUL-separated; with PATTERNs
#                            (globs on the whole path, e.g. '*.cpp') only
#                            those that match one
#   copy_tree DEST           a copy of the files in DEST, at the same paths

# shellcheck disable=SC2120 # the patterns are the callers' (native.sh)
tree_files() {
    local file pattern
    if [ -e .git ] && command -v git >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . \( -path './.git' -o -path './build*' -o -path './out' -o -path './obj-*' \
            -o -path './browser/node_modules' -o -path './debian/.debhelper' \
            -o -path './debian/quorvel3' -o -path './debian/tmp' \) -prune \
            -o -type f -printf '%P\0'
    fi | while IFS= read -r -d '' file; do
        case $file in obj-*/*) continue ;; esac
        [ -e "$file" ] || continue
        if [ $# -eq 0 ]; then
            printf '%s\0' "$file"
            continue
        fi
        for pattern in "$@"; do
            # shellcheck disable=SC2053 # the pattern is a glob on purpose
            if [[ $file == $pattern ]]; then
                printf '%s\0' "$file"
                break
            fi
        done
    done
}

copy_tree() {
    mkdir -p "$1"
    tree_files | xargs -0 cp --parents -t "$1"
}
