#!/usr/bin/env bash
# The scripts' check of each tool (scripts/lib/deps.sh's have_tool), run by
# CTest, against a stand-in of the tool's name first on PATH that refuses
# every call with status 1 and a message that names the tool, as some
# images have: it must not pass for the tool, or nothing installs the real
# one. The real one must pass: where the tests' packages bring it, and
# wherever else it is installed. The releases part runs this on each Debian
# it tests (in ./test.sh native there), so every release's own tools are
# asked. Fails naming the tool.
#   tests/tool_check_test.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
. scripts/lib/deps.sh
work=$(mktemp -d)
. scripts/lib/ending.sh
on_end 'rm -rf "$work"'
failures=0

# Whether have_tool TOOL passes, with the compiler the scripts take found
# again on PATH, as a user's shell without CXX has it.
passes() (
    unset CXX
    have_tool "$1"
)

# TOOL|COMMAND|INSTALLED|REFUSAL: the tool have_tool is asked for, the
# command its stand-in takes the name of, whether the packages the tests
# install bring the real one (else it is asked where found), and what the
# stand-in says.
while IFS='|' read -r tool command installed refusal; do
    bin=$work/$tool
    mkdir -p "$bin"
    printf '#!/bin/sh\ncat >&2 <<'\''EOF'\''\n%s\nEOF\nexit 1\n' "$refusal" >"$bin/$command"
    chmod +x "$bin/$command"
    if PATH=$bin:$PATH passes "$tool"; then
        echo "FAILED: $tool: the stand-in passed for the tool"
        failures=$((failures + 1))
    fi
    if [ "$installed" = yes ] || command -v "$command" >/dev/null; then
        if ! passes "$tool"; then
            echo "FAILED: $tool: the real tool did not pass"
            failures=$((failures + 1))
        fi
    fi
done <<'EOF'
convert|convert|yes|convert: ImageMagick is not installed here, and this stand-in only prints a PNG: convert FILE.png ppm:-. For anything else: apt-get install imagemagick
c++|c++|yes|c++: no C++ compiler here; #define __cplusplus needs g++
make|make|yes|GNU Make 4.3 is not installed here: apt-get install make
cmake|cmake|yes|cmake version 3.25 is not installed here: apt-get install cmake
pkg-config|pkg-config|yes|1.8.1
xvfb|Xvfb|yes|Xvfb is not installed here; -screen 0 WxHxD needs apt-get install xvfb
xwd|xwd|yes|xwd:  unable to open display '': x11-apps is not installed here
npm|npm|no|10.2.4
chromium|chromium|no|Chromium 120 is not installed here: Command '/usr/bin/chromium' requires the chromium snap to be installed.
git|git|no|git version 2.39: git is not installed here
EOF

if [ "$failures" -ne 0 ]; then
    echo "$failures of the tool checks failed"
    exit 1
fi
echo "No stand-in passed for its tool, and every real one did."
