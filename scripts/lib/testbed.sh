# shellcheck shell=bash disable=SC2034 # unavailable_why, testbed_base, testbed_archives and testbed_log are the caller's
# Sourced by scripts/test/releases.sh and scripts/test/package.sh, the one
# machinery for a minimal Debian: a minimal Debian of some release, made
# by mmdebstrap (--variant=minbase) from this machine's own mirror with the
# packages a run needs, kept between runs and copied afresh for each. Needs
# root (mmdebstrap, chroot, mounts).
#   testbed_releases           the current Debian releases, oldest first:
#                              those the package and releases parts test on
#                              (the list below, a line each)
#   testbed_moving[RELEASE]    1 for a release that moves (unstable)
#   testbed_said               the releases in words: "Debian 12, 13 and
#                              unstable"
#   testbed_apt_conf SUITE     what apt must be told of SUITE, as lines of
#                              apt.conf: for a moving one, not to check its
#                              Release file's Valid-Until date
#   testbed_own                this machine's own release (its codename)
#   testbed_others             testbed_releases but this machine's own
#   testbed_sources SUITE      the sources.list lines for SUITE: the mirrors
#                              this machine's apt reads for its own release,
#                              with SUITE's name in place of it (and its
#                              -updates and -security where it has them), as
#                              its sources say, even before its lists are read
#   testbed_isolation          sets testbed_propagation, unshare's options
#                              for a mount namespace whose mounts stay in it;
#                              where there can be none (a chroot whose / is
#                              not a mount point, on a mount that shares its
#                              mounts), returns 2 with why and what to do in
#                              unavailable_why. The parts call it first.
#   testbed_make LOGS [--name NAME] SUITE PKG...
#                              sets testbed_base to the kept system of SUITE
#                              with PKG... installed, making it first where
#                              it is missing (or older than a week, or made
#                              with another mmdebstrap command line), and
#                              testbed_archives to the folder of the
#                              packages its apt downloaded. NAME tells
#                              apart systems of one SUITE made with other
#                              packages (full by default); testbed_log
#                              is the log of its making. When the mirror
#                              cannot give them, it returns 2 with the
#                              tool's own line in unavailable_why
#                              (logged.sh); any other failure returns 1,
#                              with the log's first error there too.
#   testbed_copy TREE [BASE]   a fresh copy of $testbed_base (or BASE) in TREE
#   testbed_online TREE        lets a copy's own apt reach this machine's
#                              mirror, as a user's system reaches its own:
#                              its name server (what apt must be told of
#                              that mirror is in the system's own apt
#                              configuration, from mmdebstrap's --aptopt)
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
#   testbed_unshare [OPTION...] COMMAND...
#                              COMMAND... under unshare --mount OPTION...,
#                              what it mounts kept in that namespace
#   in_chroot TREE COMMAND...  COMMAND... chrooted into TREE with a clean
#                              environment ($testbed_env), for what needs no
#                              mounts
# The systems are kept in $QUORVEL3_TESTBED (testbed/ in the cache folder,
# QUORVEL3_CACHE, by default), with the packages they downloaded beside them.
# Nothing is installed into this machine, and its apt configuration is only
# read: what a release needs of apt is on mmdebstrap's command line.

testbed_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$testbed_dir/cache.sh"
testbed_root=${QUORVEL3_TESTBED:-$QUORVEL3_CACHE/testbed}
testbed_arch=$(dpkg --print-architecture)

# The current Debian releases, oldest first, one a line: its codename, how
# it goes (released, or moving: unstable), and its name in words. When a
# release comes out or goes, its line comes or goes, and nothing else
# changes. A moving release has no -updates or -security suites, and its
# Release file, on a mirror not refreshed, can be past its Valid-Until date,
# which apt refuses unless told not to check it. What else differs (the
# release's SDL, its compilers) its own archive says.
testbed_releases=()
declare -A testbed_moving=() testbed_name=()
while read -r testbed_release testbed_goes testbed_words; do
    testbed_releases+=("$testbed_release")
    testbed_name[$testbed_release]=$testbed_words
    [ "$testbed_goes" != moving ] || testbed_moving[$testbed_release]=1
done <<'EOF'
bookworm  released  Debian 12
trixie    released  Debian 13
sid       moving    unstable
EOF
# "Debian 12, 13 and unstable": "Debian " once for names one after another.
testbed_said=
testbed_before=
for testbed_release in "${testbed_releases[@]}"; do
    testbed_words=${testbed_name[$testbed_release]}
    testbed_said_as=$testbed_words
    [[ $testbed_before != "Debian "* || $testbed_words != "Debian "* ]] || testbed_said_as=${testbed_words#Debian }
    if [ -z "$testbed_said" ]; then
        testbed_said=$testbed_said_as
    elif [ "$testbed_release" = "${testbed_releases[-1]}" ]; then
        testbed_said+=" and $testbed_said_as"
    else
        testbed_said+=", $testbed_said_as"
    fi
    testbed_before=$testbed_words
done
testbed_own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
testbed_others=()
for testbed_release in "${testbed_releases[@]}"; do
    [ "$testbed_release" = "$testbed_own" ] || testbed_others+=("$testbed_release")
done
unset testbed_release testbed_goes testbed_words testbed_said_as testbed_before
# After a week a kept system is made again: unstable moves, and a stable
# release gets its point releases.
testbed_max_age_days=7

testbed_sources() {
    local suite=$1 own=$testbed_own
    apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
        awk -v own="$own" -v suite="$suite" -v moving="${testbed_moving[$1]:-}" '$3 == "main" {
            if ($2 == own) print "deb " $1 " " suite " main"
            else if (index($2, own "-") == 1 && moving == "")
                print "deb " $1 " " suite substr($2, length(own) + 1) " main" }' | sort -u
}

testbed_apt_conf() {
    [ -z "${testbed_moving[$1]:-}" ] || echo 'Acquire::Check-Valid-Until "false";'
}

# unshare makes / private in the namespace it makes, so that what is
# mounted there stays there; where / is not a mount point (a chroot) it
# cannot, and the mount / lies on is out of reach. Then the namespace keeps
# its propagation, which is safe where that mount shares nothing: a mount
# made in such a namespace, in the cache and the temporary folder, is looked
# for from here (testbed-mounts.sh --probe).
testbed_propagation=()
testbed_isolation_status=
testbed_isolation() {
    if [ -n "$testbed_isolation_status" ]; then
        [ "$testbed_isolation_status" -eq 0 ] || unavailable_why=$testbed_isolation_why
        return "$testbed_isolation_status"
    fi
    testbed_isolation_status=0
    testbed_propagation=()
    mountpoint -q / && return 0
    testbed_propagation=(--propagation unchanged)
    local where probe status
    mkdir -p "$testbed_root"
    for where in "$testbed_root" "${TMPDIR:-/tmp}"; do
        probe=$(mktemp -d "$where/quorvel3-probe.XXXXXX")
        status=0
        LC_ALL=C unshare --mount --propagation unchanged -- \
            "$testbed_dir/testbed-mounts.sh" --probe "$probe" "$$" 2>&1 || status=$?
        rmdir "$probe"
        [ "$status" -eq 0 ] && continue
        if [ "$status" -eq 3 ]; then
            testbed_isolation_why="/ is not a mount point here (a chroot?), and the mount it lies on shares what is mounted on it with this machine's other namespaces: the test systems' mounts in $where would show there too. Make / a mount point of its own before entering it (from outside: mount --bind DIR DIR; mount --make-private DIR; then chroot DIR), or run in a container"
        else
            testbed_isolation_why="/ is not a mount point here (a chroot?), and a mount in a namespace of its own failed there, with status $status: unshare and mount need root with CAP_SYS_ADMIN"
        fi
        testbed_isolation_status=2
        unavailable_why=$testbed_isolation_why
        return 2
    done
    echo "/ is not a mount point here (a chroot?): the mount it lies on shares nothing, so the test systems' namespaces keep its propagation (unshare --propagation unchanged)"
}

testbed_unshare() {
    testbed_isolation >/dev/null || {
        echo "$unavailable_why" >&2
        return 1
    }
    local options=()
    while [[ $1 == -* ]]; do
        options+=("$1")
        shift
    done
    # The mounts script first: in_testbed names it itself.
    [ "$1" = "$testbed_dir/testbed-mounts.sh" ] || set -- "$testbed_dir/testbed-mounts.sh" --no-tree "$@"
    unshare --mount "${testbed_propagation[@]}" "${options[@]}" -- "$@"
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
    testbed_unshare --pid $ipc --fork --kill-child --mount-proc $offline "${mounts[@]}" "$tree" "$@"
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
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# The first line of LOG that says what could not be had: apt's E: lines,
# and mmdebstrap's own (which follow apt's).
testbed_first_error() {
    grep -m 1 -E '^(E|W): ' "$1" || tail -n 1 "$1"
}

testbed_make() {
    local name=full logs=$1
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
    testbed_base=$testbed_root/$suite-$testbed_arch-$name
    testbed_archives=$testbed_root/$suite-archives
    testbed_log=$logs/testbed-$suite.log
    [ "$name" = full ] || testbed_log=$logs/testbed-$suite-$name.log
    local stamp=$testbed_base.stamp archives=$testbed_archives tree=$testbed_base.new
    mkdir -p "$testbed_root" "$archives/partial"

    # The system is its mmdebstrap command line: made in its unshare mode,
    # which as root needs no subordinate IDs. The release's apt options are
    # written into the system's own apt configuration (--aptopt). The kept
    # packages are bound into the system while apt runs, and left there by
    # mmdebstrap, which would otherwise empty the folder; the name server
    # is copied in only for a copy that goes online (testbed_online). Where
    # nothing is to be installed but the minimal system, no --include.
    local include=() aptopt=() source line
    [ $# -eq 0 ] || include=("--include=$(IFS=,; echo "$*")")
    while IFS= read -r line; do aptopt+=(--aptopt="$line"); done < <(testbed_apt_conf "$suite")
    local options=(--mode=unshare --variant=minbase --arch="$testbed_arch" "${include[@]}" "${aptopt[@]}"
        --skip=download/empty --skip=essential/unlink
        --setup-hook='mkdir -p "$1/var/cache/apt/archives"'
        --setup-hook='mount --bind "$QUORVEL3_ARCHIVES" "$1/var/cache/apt/archives"'
        --customize-hook='umount "$1/var/cache/apt/archives"'
        --customize-hook='rm -f "$1/etc/resolv.conf"')
    local mirrors=()
    while IFS= read -r source; do mirrors+=("$source"); done <<<"$sources"
    # Its name leaves out the folders, which the cache's place decides.
    local want
    want=$(printf '%q ' mmdebstrap "${options[@]}" "$suite" "${mirrors[@]}")

    # One run makes it; another one waits for it.
    exec {lock}>"$testbed_base.lock"
    flock "$lock"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] &&
        [ -z "$(find "$stamp" -mtime +"$testbed_max_age_days")" ]; then
        exec {lock}>&-
        return 0
    fi
    rm -rf "$tree" "$stamp"
    echo "$suite: making the test system $(basename "$testbed_base"): mmdebstrap --variant=minbase $suite from this machine's mirror${1:+, with $*}"
    local made=0
    # In a mount namespace of its own, so that what it mounts in the tree
    # goes with it, whatever happens; its words read as they are in C.
    testbed_unshare env LC_ALL=C QUORVEL3_ARCHIVES="$archives" \
        mmdebstrap "${options[@]}" "$suite" "$tree" "${mirrors[@]}" >"$testbed_log" 2>&1 || made=$?
    if [ "$made" -eq 0 ]; then
        rm -rf "$testbed_base"
        mv "$tree" "$testbed_base"
        echo "$want" >"$stamp"
    else
        unavailable_why=$(testbed_first_error "$testbed_log")
        rm -rf "$tree"
        made=1
        # Only a download that failed, or a package apt cannot get or
        # install, is the mirror's doing: apt's own words for those.
        grep -qE '^E: (Failed to fetch|Unable to locate package|Unable to correct problems|Some index files failed|The repository|Package .* has no installation candidate)|^W: (Failed to fetch|Some index files failed)|^ .* : Depends: ' "$testbed_log" &&
            made=2
    fi
    exec {lock}>&-
    return "$made"
}

testbed_copy() {
    rm -rf "$1"
    cp -a "${2:-$testbed_base}" "$1"
}
