#!/usr/bin/env bash
# The test systems' namespaces (scripts/lib/testbed.sh) in a chroot whose /
# is not a mount point, as a newcomer's chroot is, where unshare --mount
# refuses its default ("cannot change root filesystem propagation"). In a
# copy of the minimal Debian BARE in the folder WORK, with the tree's files
# in it, chrooted into from a mount namespace of this check's own, in which
# WORK is a mount of its own:
#   private   the mount / lies on shares nothing: testbed_isolation finds it
#             so, in_testbed mounts /proc and /dev in a tree there, and the
#             mounts end with it
#   shared    it shares what is mounted on it, as a systemd machine's / does:
#             testbed_isolation refuses at once, saying what to do, and its
#             look leaves no mount behind
# The status is 0 when it went so; the lines say what was seen.
#   scripts/check-testbed-chroot.sh private|shared BARE WORK
# Needs root. (--enter and --inside are its own steps, in the namespace and
# in the chroot.)
set -euo pipefail

case $1 in
--enter)
    # In the check's own namespace: WORK a mount of its own, which for
    # "shared" shares what is mounted on it with the copies of it (as a
    # systemd machine's / does), the chroot a folder in it, not a mount
    # point; then the chroot's own mounts.
    share=$2 work=$3 root=$4
    mount --bind "$work" "$work"
    mount --make-private "$work"
    [ "$share" = private ] || mount --make-shared "$work"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --make-rprivate "$root/dev"
    status=0
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C \
        bash /root/quorvel3/scripts/check-testbed-chroot.sh --inside "$share" || status=$?
    if findmnt -rn -o TARGET | grep -q quorvel3-probe; then
        echo "testbed_isolation left its probe mounted: $(findmnt -rn -o TARGET | grep quorvel3-probe)"
        exit 1
    fi
    exit "$status"
    ;;
--inside)
    share=$2
    cd /root/quorvel3
    if mountpoint -q /; then
        echo "/ is a mount point in the chroot: it shows nothing"
        exit 1
    fi
    . scripts/lib/testbed.sh
    status=0
    testbed_isolation || status=$?
    if [ "$share" = shared ]; then
        if [ "$status" -ne 2 ]; then
            echo "testbed_isolation ended with status $status, where it must refuse"
            exit 1
        fi
        echo "$unavailable_why"
        grep -q 'mount --bind DIR DIR' <<<"$unavailable_why"
        exit
    fi
    if [ "$status" -ne 0 ]; then
        echo "testbed_isolation refused: $unavailable_why"
        exit 1
    fi
    tree=$(mktemp -d)
    mkdir "$tree/proc" "$tree/dev"
    in_testbed "$tree" mountpoint -q "$tree/proc"
    if mountpoint -q "$tree/proc"; then
        echo "in_testbed's /proc in $tree outlived its namespace"
        exit 1
    fi
    rm -r "$tree"
    echo "in_testbed mounted its tree's /proc and /dev, in a namespace of its own (${testbed_propagation[*]})"
    exit
    ;;
esac

share=$1 bare=$2 work=$3
cd "$(dirname "$0")/.."
. scripts/lib/testbed.sh
. scripts/lib/tree.sh
root=$work/chroot-$share
testbed_copy "$root" "$bare"
copy_tree "$root/root/quorvel3"
status=0
testbed_unshare "$PWD/scripts/check-testbed-chroot.sh" --enter "$share" "$work" "$root" || status=$?
rm -rf "$root"
exit "$status"
