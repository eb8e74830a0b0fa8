#!/usr/bin/env bash
# The native checks, one stage after another: the format, the list of
# scripts in docs/README.md, the paths the docs name, shellcheck over the
# shell scripts, a build with warnings as errors, the program
# built once more with clang++, clang-tidy
# and cppcheck, the tests under AddressSanitizer and UBSan, and last the tests
# of the plain build, so that CTest's summary closes the part. It stops at the
# first stage that fails, and says which. Works in a git checkout and in an
# exported tree alike. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home native
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/native-build.sh
. scripts/lib/progress.sh
. scripts/lib/presets.sh
. scripts/lib/report.sh
. scripts/lib/tree.sh
report_start

jobs=$(nproc)
# What the tests start keeps Mesa's shader cache in the checkout, not in
# ~/.cache.
export MESA_SHADER_CACHE_DIR="$PWD/build/mesa-shader-cache"
stages=0
current=
stage_start=$SECONDS

stage() {
    [ -z "$current" ] || echo "(stage $stages took $((SECONDS - stage_start)) s)"
    current=$1
    stages=$((stages + 1))
    stage_start=$SECONDS
    echo
    echo "=== $stages. $current"
}
# The failed stage's row: its own time, not the part's.
failed_stage() {
    local status=$?
    [ "$status" -eq 0 ] || report_seconds=$((SECONDS - stage_start)) fail "$current" "stage $stages of the native checks" || true
}
on_end failed_stage

stage "Packages"
ensure_build_tools
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CHECK_PACKAGES[@]}"

stage "Format (clang-format)"
# Those of the tree (scripts/lib/tree.sh), new ones too.
tree_files '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "All C++ files are formatted."

stage "The list of scripts (docs/README.md)"
scripts/check-script-list.sh

stage "The paths the docs name (README.md, docs/)"
scripts/check-doc-paths.sh

stage "The shell scripts (shellcheck)"
scripts/check-shell.sh

stage "Build, warnings as errors"
# Everything there is: the tests, the benchmark and the tools.
build_native
# Relative: given the project's path so, cppcheck names the files it finds
# fault with as .cppcheck-suppressions does.
build=$(realpath -m --relative-to=. "$native_build")

stage "Build with clang++, warnings as errors"
# The program alone: clang warns where g++ does not (-Wsign-conversion
# comes with -Wconversion).
cmake --preset clang >/dev/null
cmake --build "$(preset_dir clang)" -j "$jobs" --target quorvel3

stage "Static analysis (clang-tidy, cppcheck)"
# Every file the build compiles, with the flags it compiles them with; a
# line at each quarter of them, for it takes a minute or more.
files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u)
# Of clang-tidy's output the findings are shown, and not its count of the
# warnings it leaves out.
tidy_progress() {
    case $2 in
    "clang-tidy checked "*)
        tidy_checked=$((tidy_checked + 1))
        progress_at tidy "$tidy_checked" "$1" "clang-tidy: $tidy_checked of $1 files"
        ;;
    *"warnings generated"*) ;;
    *) printf '%s\n' "$2" ;;
    esac
}
tidy_checked=0
xargs -P "$jobs" -n 1 scripts/clang-tidy-file.sh "$build" <<<"$files" |
    progress_filter tidy_progress "$(wc -l <<<"$files")"
echo "clang-tidy: no findings."
mkdir -p "$build/cppcheck"
cppcheck --project="$build/compile_commands.json" --cppcheck-build-dir="$build/cppcheck" \
    --enable=warning,style,performance,portability --library=googletest --library=sdl \
    --library=posix --suppressions-list=.cppcheck-suppressions --error-exitcode=1 --quiet \
    -j "$jobs"
echo "cppcheck: no findings."

stage "Tests under AddressSanitizer and UBSan"
cmake --preset asan >/dev/null
asan=$(preset_dir asan)
cmake --build "$asan" -j "$jobs"
ctest_check "the tests under AddressSanitizer and UBSan" "$asan" --output-on-failure --no-tests=error -j "$jobs"

stage "Tests"
ctest_check "the tests" "$build" --output-on-failure --no-tests=error -j "$jobs"

echo "(stage $stages took $((SECONDS - stage_start)) s)"
report_table "The native checks"
