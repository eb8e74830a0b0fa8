#!/usr/bin/env bash
# Builds Quorvel 3's page (build/web/quorvel3.html, one self-contained file)
# and serves it on http://127.0.0.1:PORT/ until Ctrl-C or kill, which end it
# with status 0, as they end ./run.sh. Installs what is missing first; see
# docs/web.md.
#   scripts/run-web.sh [PORT]   PORT 0, the default, takes a free one
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/ending.sh
say_if_deaf_to_ctrl_c "kill $$ stops it as Ctrl-C would."
port=${1:-0}
build=build/web
. scripts/lib/web-page.sh
ensure_build_folder "$build"
ensure_packages "${SERVE_PACKAGES[@]}"

web_build "$build"
page=$PWD/$build/quorvel3.html
echo "The page, one file that runs from disk too: $page"

site=$(web_site "$build")

# The server says which port it took; the URL is printed from that. It goes
# with this script, however the script ends (Ctrl-C, kill, a closed terminal),
# and is gone when the script has ended.
server=
on_end '[ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; } || true'
# Serving is what it is for: from here Ctrl-C and kill end it as asked,
# with 0; a server that ends by itself gives its own status.
stopping=
on_stop 'stopping=1'
python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$site" \
    > >(while IFS= read -r line; do
        if [[ $line =~ ^Serving\ HTTP\ on\ .*\ port\ ([0-9]+) ]]; then
            echo "Serving it on http://127.0.0.1:${BASH_REMATCH[1]}/ (Ctrl-C stops)"
        else
            echo "$line"
        fi
    done) 2>&1 &
server=$!
status=0
[ -n "$stopping" ] || wait "$server" || status=$?
[ -z "$stopping" ] || status=0
exit "$status"
