#!/usr/bin/env bash
# Runs COMMAND... in the mount and process namespace that scripts/test/package.sh
# makes for a throwaway copy of its test system (unshare --mount --pid): mounts
# there /proc, /dev and the kept packages into the copy TREE, and with X11
# nonempty this machine's X sockets too. The mounts end with the namespace.
#   scripts/in-testbed.sh TREE ARCHIVES X11 COMMAND...
set -euo pipefail
tree=$1 archives=$2 x11=$3
shift 3
mount -t proc proc "$tree/proc"
mount --rbind /dev "$tree/dev"
mount --bind "$archives" "$tree/var/cache/apt/archives"
[ -z "$x11" ] || mount --bind /tmp/.X11-unix "$tree/tmp/.X11-unix"
exec "$@"
