#!/usr/bin/env bash
# Builds Quorvel 3's page (build/web/quorvel3.html, one self-contained file)
# and serves it on http://127.0.0.1:PORT/ until Ctrl-C. Installs what is
# missing first; see docs/web.md.
#   scripts/run-web.sh [PORT]   PORT 0, the default, takes a free one
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-0}
build=build/web
. scripts/lib/web.sh
ensure_packages "${SERVE_PACKAGES[@]}"

web_build "$build"
page=$PWD/$build/quorvel3.html
echo "The page, one file that runs from disk too: $page"

site=$(web_site "$build")

# The server says which port it took; the URL is printed from that. It goes
# with this script, however the script ends (Ctrl-C, kill, a closed terminal).
server=
. scripts/lib/ending.sh
on_end '[ -z "$server" ] || kill "$server" 2>/dev/null || true'
python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$site" \
    > >(while IFS= read -r line; do
        if [[ $line =~ ^Serving\ HTTP\ on\ .*\ port\ ([0-9]+) ]]; then
            echo "Serving it on http://127.0.0.1:${BASH_REMATCH[1]}/ (Ctrl-C stops)"
        else
            echo "$line"
        fi
    done) 2>&1 &
server=$!
wait "$server"
