#!/usr/bin/env bash
# Run by in_testbed (scripts/lib/testbed.sh) as the first process of the
# mount and process namespaces it makes: mounts in the copy of a minimal
# Debian TREE what a system needs to run in, then runs COMMAND... Those
# mounts are the namespace's, and end with it.
#   scripts/lib/testbed-mounts.sh [--x11] [--archives DIR] TREE COMMAND...
# --archives: DIR as the system's apt's downloaded packages; --x11: this
# machine's X sockets.
set -euo pipefail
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
