#!/usr/bin/env bash
# Run by in_testbed (scripts/lib/testbed.sh) as the first process of the
# mount and process namespaces it makes: mounts in the copy of a minimal
# Debian TREE what a system needs to run in, then runs COMMAND... Those
# mounts are the namespace's, and end with it.
#   scripts/lib/testbed-mounts.sh [--x11] [--archives DIR] TREE COMMAND...
# --archives: DIR as the system's apt's downloaded packages; --x11: this
# machine's X sockets.
#   scripts/lib/testbed-mounts.sh --no-tree COMMAND...
# runs COMMAND... alone, for what mounts on its own (testbed_unshare).
#   scripts/lib/testbed-mounts.sh --probe DIR PID
# (testbed_isolation) mounts a folder on DIR and ends with status 3 when
# the process PID, outside this namespace, sees it there: the mount DIR
# lies on shares what is mounted on it.
set -euo pipefail

# Where / is not a mount point (a chroot), unshare leaves the namespace's
# mounts as they were, each perhaps shared with this machine's: made private
# here, each one that can be seen, what is mounted on them stays here. The
# one / lies on cannot be seen: testbed_isolation has looked at it first.
if ! mountpoint -q /; then
    findmnt -rn -o TARGET | while IFS= read -r target; do
        mount --make-private "$(printf '%b' "$target")"
    done
fi

if [ "$1" = --no-tree ]; then
    shift
    "$@"
    exit
fi
if [ "$1" = --probe ]; then
    dir=$2 pid=$3
    mount -t tmpfs -o size=64k quorvel3-probe "$dir"
    : >"$dir/seen"
    status=0
    [ ! -e "/proc/$pid/root$dir/seen" ] || status=3
    umount "$dir"
    exit "$status"
fi

x11='' archives=''
while :; do
    case $1 in
    --x11) x11=1 ;;
    --archives)
        archives=$2
        shift
        ;;
    *) break ;;
    esac
    shift
done
tree=$1
shift
mount -t proc proc "$tree/proc"
mount --rbind /dev "$tree/dev"
# A terminal of its own: /dev/pts of this machine is not for it.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$tree/dev/pts"
mount --bind "$tree/dev/pts/ptmx" "$tree/dev/ptmx"
[ -z "$archives" ] || mount --bind "$archives" "$tree/var/cache/apt/archives"
[ -z "$x11" ] || mount --bind /tmp/.X11-unix "$tree/tmp/.X11-unix"
# Not exec'd: this shell stays the namespace's first process, which reaps
# what the command leaves behind and takes signals as any process does.
"$@"
