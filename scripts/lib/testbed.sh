# shellcheck shell=bash disable=SC2034 # unavailable_why, testbed_base, testbed_archives and testbed_log are the caller's
# Sourced by scripts/test/releases.sh and scripts/test/package.sh, the one
# machinery for a minimal Debian: a minimal Debian of some release, made
# with debootstrap (--variant=minbase) from this machine's own mirror, with
# the packages a run needs installed by apt, kept between runs and copied
# afresh for each. Needs root (debootstrap, chroot, mounts).
#   testbed_releases           the current Debian releases, oldest first:
#                              those the package and releases parts test on
#   testbed_own                this machine's own release (its codename)
#   testbed_others             testbed_releases but this machine's own
#   testbed_sources SUITE      the sources.list lines for SUITE: the mirrors
#                              this machine's apt reads for its own release,
#                              with SUITE's name in place of it (and its
#                              -updates and -security where it has them)
#   testbed_make LOGS [--name NAME] SUITE PKG...
#                              sets testbed_base to the kept system of SUITE
#                              with PKG... installed, making it first where
#                              it is missing (or older than a week, or made
#                              for other sources or packages), and
#                              testbed_archives to the folder of the
#                              packages its apt downloaded. NAME tells
#                              apart systems of one SUITE made with other
#                              packages (minbase by default); testbed_log
#                              is the log of its making. When the mirror
#                              cannot give them, it returns 2 with the
#                              tool's own line in unavailable_why
#                              (logged.sh); any other failure returns 1,
#                              with the log's first error there too.
#   testbed_copy TREE [BASE]   a fresh copy of $testbed_base (or BASE) in TREE
#   testbed_online SUITE TREE  lets a copy's own apt reach this machine's
#                              mirror, as a user's system reaches its own:
#                              its name server, and what apt needs to be
#                              told of that mirror (see testbed_apt_options)
#   in_testbed [--x11] [--offline] [--archives DIR] TREE COMMAND...
#                              runs COMMAND... here, in mount and process
#                              namespaces of their own in which TREE has
#                              /proc, /dev and /dev/pts mounted (with
#                              --archives, DIR as its apt's downloaded
#                              packages; with --x11, this machine's X
#                              sockets too, and its IPC namespace, where X's
#                              shared memory is named; with --offline,
#                              in a network namespace with no way out, which
#                              also keeps the abstract X sockets of this
#                              machine's own X servers out of reach); the
#                              mounts and any process left behind end with it
#   in_chroot TREE COMMAND...  COMMAND... chrooted into TREE with a clean
#                              environment ($testbed_env), for what needs no
#                              mounts
# The systems are kept in $QUORVEL3_TESTBED (testbed/ in the cache folder,
# QUORVEL3_CACHE, by default), with the packages they downloaded beside them.
# Nothing is installed into this machine, and its apt configuration is only
# read.

testbed_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$testbed_dir/cache.sh"
testbed_root=${QUORVEL3_TESTBED:-$QUORVEL3_CACHE/testbed}
testbed_arch=$(dpkg --print-architecture)
# Debian 12, 13 and unstable. When a release comes out or goes, this line
# changes (and nothing else need).
testbed_releases=(bookworm trixie sid)
testbed_own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
testbed_others=()
for testbed_release in "${testbed_releases[@]}"; do
    [ "$testbed_release" = "$testbed_own" ] || testbed_others+=("$testbed_release")
done
unset testbed_release
# After a week a kept system is made again: unstable moves, and a stable
# release gets its point releases.
testbed_max_age_days=7

testbed_sources() {
    local suite=$1 own=$testbed_own
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
        awk -v own="$own" -v suite="$suite" '$3 == "main" {
            if ($2 == own) print "deb " $1 " " suite " main"
            else if (index($2, own "-") == 1 && suite != "sid")
                print "deb " $1 " " suite substr($2, length(own) + 1) " main" }' | sort -u
}

# apt's options for SUITE. Unstable's Release file on a mirror that is not
# refreshed can be past its Valid-Until date, which apt refuses to update
# from unless told not to check it: for that system alone.
testbed_apt_options() {
    case $1 in
    sid | unstable) echo "-o Acquire::Check-Valid-Until=false" ;;
    esac
}

in_testbed() {
    # What the mounts script is told, and what unshare is.
    local mounts=("$testbed_dir/testbed-mounts.sh") x11='' offline='' ipc=--ipc
    while :; do
        case $1 in
        --x11)
            x11=1
            mounts+=(--x11)
            ;;
        --offline) offline=--net ;;
        --archives)
            mounts+=(--archives "$2")
            shift
            ;;
        *) break ;;
        esac
        shift
    done
    local tree=$1
    shift
    if [ -n "$x11" ]; then
        mkdir -p "$tree/tmp/.X11-unix"
        [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
        # The X server attaches a client's shared memory by its id, which
        # only means the same segment in the same IPC namespace.
        ipc=
    fi
    unshare --mount --pid $ipc --fork --kill-child --mount-proc $offline -- "${mounts[@]}" "$tree" "$@"
}

# A clean environment: nothing of this machine's session (its display, its
# D-Bus, its locale) reaches the system under test unless passed on.
testbed_env=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)

in_chroot() {
    local tree=$1
    shift
    chroot "$tree" "${testbed_env[@]}" "$@"
}

testbed_online() {
    local suite=$1 tree=$2
    cp /etc/resolv.conf "$tree/etc/resolv.conf"
    case $suite in
    sid | unstable)
        echo 'Acquire::Check-Valid-Until "false";' >"$tree/etc/apt/apt.conf.d/99mirror-snapshot"
        ;;
    esac
}

# The first line of LOG that says what could not be had: apt's E: lines,
# debootstrap's E: and W: lines (with the mirror unreachable it names the
# Release it could not fetch).
testbed_first_error() {
    grep -m 1 -E '^(E|W): ' "$1" || tail -n 1 "$1"
}

testbed_make() {
    local name=minbase logs=$1
    shift
    if [ "$1" = --name ]; then
        name=$2
        shift 2
    fi
    local suite=$1
    shift
    local sources
    sources=$(testbed_sources "$suite")
    if [ -z "$sources" ]; then
        unavailable_why="apt on this machine reads no Debian mirror for its own release's main"
        return 2
    fi
    local mirror want
    mirror=$(awk -v suite="$suite" '$3 == suite { print $2; exit }' <<<"$sources")
    # The sources and the packages name the system: when either changes, so
    # does it.
    want="$sources"$'\n'"$*"
    testbed_base=$testbed_root/$suite-$testbed_arch-$name
    testbed_archives=$testbed_root/$suite-archives
    testbed_log=$logs/testbed-$suite.log
    [ "$name" = minbase ] || testbed_log=$logs/testbed-$suite-$name.log
    local stamp=$testbed_base.stamp archives=$testbed_archives
    mkdir -p "$testbed_root" "$archives/partial"
    # One run makes it; another one waits for it.
    exec {lock}>"$testbed_base.lock"
    flock "$lock"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] &&
        [ -z "$(find "$stamp" -mtime +"$testbed_max_age_days")" ]; then
        exec {lock}>&-
        return 0
    fi
    local made=0
    testbed_build "$suite" "$mirror" "$sources" "$archives" "$@" || made=$?
    if [ "$made" -eq 0 ]; then
        rm -rf "$testbed_base"
        mv "$testbed_base.new" "$testbed_base"
        echo "$want" >"$stamp"
    else
        rm -rf "$testbed_base.new"
    fi
    exec {lock}>&-
    return "$made"
}

# Makes $testbed_base.new; its log is $testbed_log.
testbed_build() {
    local suite=$1 mirror=$2 sources=$3 archives=$4
    shift 4
    local tree=$testbed_base.new log=$testbed_log
    rm -rf "$tree" "$testbed_base.stamp"
    echo "$suite: making the test system $(basename "$testbed_base"): debootstrap --variant=minbase $suite from this machine's mirror"
    # In a mount namespace of its own, so that what it mounts in the tree
    # goes with it, whatever happens.
    if ! unshare --mount -- debootstrap --variant=minbase --arch="$testbed_arch" \
        "$suite" "$tree" "$mirror" >"$log" 2>&1; then
        unavailable_why=$(testbed_first_error "$log")
        # Only a download that failed is the mirror's doing.
        grep -qE "Failed getting release file|Couldn't download|Failure trying to run|Retrieving .* failed" "$log" &&
            return 2
        return 1
    fi
    printf '%s\n' "$sources" >"$tree/etc/apt/sources.list"
    cp /etc/resolv.conf "$tree/etc/resolv.conf"
    # No service starts while packages are installed.
    printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
    chmod +x "$tree/usr/sbin/policy-rc.d"
    echo "$suite: installing with apt-get: $*"
    local status=0
    # shellcheck disable=SC2207 # the options are words
    local apt=(in_testbed --archives "$archives" "$tree" chroot "$tree" "${testbed_env[@]}"
        apt-get $(testbed_apt_options "$suite") -o APT::Keep-Downloaded-Packages=true)
    {
        "${apt[@]}" update -q &&
            "${apt[@]}" upgrade -y -q &&
            "${apt[@]}" install -y -q --no-install-recommends "$@" &&
            "${apt[@]}" autoclean -q
    } >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        unavailable_why=$(grep -m 1 -E '^E: ' "$log" || tail -n 1 "$log")
        # apt's own words for a package it cannot get or cannot install.
        grep -qE '^E: (Failed to fetch|Unable to locate package|Unable to correct problems|Some index files failed|The repository|Package .* has no installation candidate)|^ .* : Depends: ' "$log" &&
            return 2
        return 1
    fi
    rm -f "$tree/usr/sbin/policy-rc.d" "$tree/etc/resolv.conf"
}

testbed_copy() {
    rm -rf "$1"
    cp -a "${2:-$testbed_base}" "$1"
}
