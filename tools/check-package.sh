#!/usr/bin/env bash
# Makes the Debian package from a configured build, checks what it holds and
# depends on, installs it, runs the installed program on a virtual display
# until its window is closed (the end-to-end harness, pointed at it), and
# removes it again.
#   tools/check-package.sh BUILD-DIR
# As root (or with sudo) it installs on this machine with apt-get, which
# also resolves Depends. Without either, or where a quorvel3 package is
# installed already, it unpacks into a throwaway directory instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1

cmake --build "$build" --target package >/dev/null
debs=("$build"/quorvel3_*.deb)
deb=$PWD/${debs[0]}
echo "Package: ${deb#"$PWD"/}"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
if ! grep -qE '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends"; then
    echo "Depends does not name SDL 2's runtime package, libsdl2-2.0-0" >&2
    exit 1
fi
if grep -q -- '-dev\b' <<<"$depends"; then
    echo "Depends names a development package" >&2
    exit 1
fi

contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/quorvel3 usr/share/doc/quorvel3/README.md usr/share/doc/quorvel3/LICENSE; do
    if ! grep -q " \./$file\$" <<<"$contents"; then
        echo "The package lacks /$file" >&2
        exit 1
    fi
done

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
installed() { dpkg-query -W -f='${Status}' quorvel3 2>/dev/null | grep -q 'install ok installed'; }
if ! installed && "${as_root[@]}" true 2>/dev/null; then
    echo "Installing it with apt-get"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
    trap '"${as_root[@]}" apt-get purge -y -qq quorvel3 >/dev/null && echo "Removed it again"' EXIT
    binary=/usr/bin/quorvel3
else
    echo "Unpacking it into a throwaway directory (cannot install it on this machine)"
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb --extract "$deb" "$root"
    binary=$root/usr/bin/quorvel3
fi

echo "Running $binary until its window is closed"
QUORVEL3_BINARY=$binary "$build/tests/e2e_tests" --gtest_brief=1 \
    --gtest_filter='OnX.ShowsThePatternAtTheCentreAndClosesLikeAWindow'
