# shellcheck shell=bash
# Sourced by scripts/test/arches.sh: Debian's own packages of another
# architecture, fetched and unpacked into a folder, and qemu-user to run what
# is built against them. The machine's configuration is read and never
# changed: apt gets a private state, cache and list folder and an empty dpkg
# status on its command line, the packages are unpacked with dpkg -x and not
# installed, and no dpkg architecture or binfmt handler is added. Fetching
# needs scripts/lib/testbed.sh sourced first (the releases and mirrors).
#   sysroot LOGS ARCH DIR PKG...
#                             DIR holds PKG... of ARCH and all they depend
#                             on, unpacked; kept once complete, and reused;
#                             apt's logs in the folder LOGS. When the mirror
#                             cannot give them, DIR is not made and it
#                             returns 2 with apt's own line in
#                             unavailable_why (logged.sh); any other failure
#                             ends the script
#   qemu_user LOGS DIR        DIR holds the qemu-ARCH-static programs of
#                             this machine's qemu-user-static (Debian 13's
#                             qemu-user, which they link to), unpacked
#   ARCHES                    the architectures the project is tested on
#                             besides this machine's (the list below)
#   qemu_name ARCH            the name of the qemu program for ARCH
#   arch_keeps_gl ARCH        whether ARCH's end-to-end tests keep the
#                             renderer SDL picks (OpenGL) and not SDL's
#                             software renderer
#   arch_release ARCH         the Debian release whose packages make ARCH's
#                             sysroot: its line's, or this machine's own
#   arch_displays ARCH        the displays (of tests/displays/list.cpp) its
#                             end-to-end suite's window cases run on, one a
#                             line
#   arch_no_gl ARCH           why ARCH's program cannot draw through Mesa's
#                             GL under qemu-user, where its line says so;
#                             empty (and status 1) otherwise
#   arch_query ARCH VARIABLE  dpkg's own table's VARIABLE for ARCH, such as
#                             DEB_HOST_ARCH_ENDIAN (big or little)
#   qemu_launcher FILE QEMU DIR ARCH
#                             writes FILE, a program that runs the program
#                             it is given under QEMU with DIR, ARCH's
#                             sysroot, as qemu's -L (and the cross
#                             compiler's runtime first where it is the
#                             newer)
#   cross_compiler ARCH       the Debian package of ARCH's cross compiler
#   arches_said               ARCHES in words: "A, B and C"

# The architectures tested here, a line each: its Debian name, the program
# of qemu-user-static that runs it, "gl" where its end-to-end tests keep the
# renderer SDL picks (OpenGL through Mesa's llvmpipe, which is slow under
# qemu: one architecture is enough to test it) or "-" for SDL's software
# renderer, the displays its window cases run on (X alone is where the
# program's own code shows what differs between machines, exactly in its
# colours; on Wayland, where SDL 2 shows every frame through Mesa's GL, a
# window case takes minutes under qemu, and the 64-bit ARM with GL and the
# 32-bit x86 test SDL's and Mesa's way there), and the release its packages
# come from where this machine's own cannot give them ("-" otherwise); then,
# where the program cannot draw through Mesa's GL under qemu-user at all,
# why. dpkg's own table knows the rest of each: byte order, word size, GNU
# type, library folder (arch_query), and the cross compiler follows from the
# GNU type.
declare -A qemu_of gl_of displays_of release_of no_gl_of
ARCHES=()
while read -r arches_arch arches_qemu arches_gl arches_displays arches_release arches_why; do
    [ -n "$arches_arch" ] || continue
    ARCHES+=("$arches_arch")
    qemu_of[$arches_arch]=$arches_qemu
    gl_of[$arches_arch]=$arches_gl
    displays_of[$arches_arch]=$arches_displays
    release_of[$arches_arch]=$arches_release
    no_gl_of[$arches_arch]=$arches_why
done <<'EOF'
arm64    qemu-aarch64-static  gl  x,sway,mutter  -
armel    qemu-arm-static      -   x              -
armhf    qemu-arm-static      -   x              -
i386     qemu-i386-static     -   x,sway,mutter  -
mips64el qemu-mips64el-static -   x              bookworm  Mesa's swrast_dri.so, through which SDL draws with EGL, makes a 64-bit store 4 bytes off its alignment, which a MIPS kernel fixes up and qemu-user answers with SIGBUS
ppc64el  qemu-ppc64le-static  -   x              -
riscv64  qemu-riscv64-static  -   x              trixie
s390x    qemu-s390x-static    -   x              -
EOF
unset arches_arch arches_qemu arches_gl arches_displays arches_release arches_why

arch_keeps_gl() { [ "${gl_of[$1]:-}" = gl ]; }

arch_displays() { tr , '\n' <<<"${displays_of[$1]:-x}"; }

arch_no_gl() {
    echo "${no_gl_of[$1]:-}"
    [ -n "${no_gl_of[$1]:-}" ]
}

# testbed_own, as testbed_sources below, is scripts/lib/testbed.sh's, which
# the caller sources first.
arch_release() {
    local release=${release_of[$1]:--}
    # shellcheck disable=SC2154
    [ "$release" != - ] || release=$testbed_own
    echo "$release"
}

arch_query() { dpkg-architecture -a "$1" -q "$2" 2>/dev/null; }

# apt-get of a private configuration, for the architecture ARCH, with its
# state in DIR, reading the release of ARCH (arch_release) from this
# machine's own mirrors; in the C locale, as its words are read.
private_apt() {
    local arch=$1 dir=$2 release
    shift 2
    release=$(arch_release "$arch")
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/state" "$dir/sources.list.d"
    : >"$dir/state/status.empty"
    testbed_sources "$release" >"$dir/sources.list"
    testbed_apt_conf "$release" >"$dir/apt.conf"
    # As root apt hands its downloads to the user _apt, who cannot write
    # into a private folder under root's home.
    LC_ALL=C apt-get -q -c "$dir/apt.conf" \
        -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/sources.list.d" \
        -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" \
        -o APT::Architecture="$arch" -o APT::Architectures::="$arch" \
        -o Dir::State="$dir/state" -o Dir::State::Lists="$dir/lists" \
        -o Dir::State::status="$dir/state/status.empty" \
        -o Dir::Cache="$dir/cache" -o Dir::Cache::Archives="$dir/cache/archives" \
        -o Dir::Log="$dir/log" \
        -o APT::Install-Recommends=false -o APT::Install-Suggests=false \
        "$@"
}

# apt's own words for a download that failed, the mirror's doing: what
# cannot be had today. Any other failure is the step's.
sysroot_unavailable='^[EW]: Failed to fetch|^E: Some index files failed to download'
sysroot() {
    local logs=$1 arch=$2 dir=$3
    shift 3
    local stamp=$dir.complete
    # The packages asked for are part of the stamp: a new one fetches again.
    local want
    want="$arch $(arch_release "$arch") $*"
    # One without /lib was unpacked before it got its links into /usr.
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$dir/usr" ] && [ -e "$dir/lib" ]; then
        echo "sysroot $arch: $dir, kept from an earlier run"
        return 0
    fi
    local apt=$dir.apt
    echo "sysroot $arch: fetching $* of $(arch_release "$arch") and what they depend on into $dir"
    rm -rf "$dir" "$stamp"
    logged --unavailable "$sysroot_unavailable" "reading the package lists for $arch" \
        "$logs/apt-update-$arch.log" private_apt "$arch" "$apt" update || return
    logged --unavailable "$sysroot_unavailable" "fetching the packages of $arch" \
        "$logs/apt-fetch-$arch.log" private_apt "$arch" "$apt" install -y --download-only "$@" || return
    mkdir -p "$dir"
    local deb count=0
    for deb in "$apt"/cache/archives/*.deb; do
        # Its caller tells status 2 apart: no set -e in here.
        dpkg -x "$deb" "$dir" || return 1
        count=$((count + 1))
    done
    rm -rf "$apt/cache"
    sysroot_merged_usr "$dir"
    sysroot_fix_links "$dir"
    echo "sysroot $arch: $count packages unpacked"
    echo "$want" >"$stamp"
}

# A merged /usr's /bin, /lib and the rest are links into /usr, made by the
# system's installer and shipped by no package: Debian 13's packages have
# all their files under /usr, and its programs still name their loader by
# its path under /lib (/lib/ld-linux.so.2 and the like). DIR gets each link
# it lacks.
sysroot_merged_usr() {
    local dir=$1 name
    for name in bin sbin lib lib32 lib64 libx32; do
        if [ ! -e "$dir/$name" ] && [ -d "$dir/usr/$name" ]; then
            ln -s "usr/$name" "$dir/$name"
        fi
    done
}

# Absolute symbolic links inside DIR point into the machine itself once the
# packages are unpacked somewhere else: they are made relative, so that the
# cross-linker and qemu find the sysroot's own files.
sysroot_fix_links() {
    local dir=$1 link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        case $target in
        /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir$target")" "$link" ;;
        esac
    done < <(find "$dir" -type l -print0)
}

qemu_name() {
    [ -n "${qemu_of[$1]:-}" ] || return 1
    echo "${qemu_of[$1]}"
}

# One program, with no arguments of its own: CMake 3.31 takes a crossing
# emulator given as a list (qemu;-L;DIR) for the path of one program where
# gtest_discover_tests lists the tests, and 3.25 takes a path as well.
# Where the cross compiler's C library is newer than the sysroot's (a line
# whose release is older than this machine's: Debian 13's cross compiler for
# mips64el against Debian 12's packages), what it builds needs its newer C
# and C++ runtime, which the sysroot lacks (GLIBC_2.38, GLIBCXX_3.4.32):
# the launcher then runs the program through the cross compiler's own loader
# with its libraries first (libc6-ARCH-cross, libstdc++6-ARCH-cross), and the
# sysroot's older libraries run on them as on any newer C library. Its
# leading options, each with its value (-E NAME=VALUE), are qemu's.
qemu_launcher() {
    local file=$1 qemu=$2 dir=$3 arch=$4 triplet loader=''
    triplet=$(arch_query "$arch" DEB_HOST_GNU_TYPE)
    if [ "$(glibc_minor "/usr/$triplet/include")" -gt "$(glibc_minor "$dir/usr/include")" ]; then
        loader=$(cross_loader "$triplet")
    fi
    mkdir -p "$(dirname "$file")"
    if [ -z "$loader" ]; then
        printf '#!/usr/bin/env bash\nexec %q -L %q "$@"\n' "$qemu" "$dir" >"$file"
    else
        printf '#!/usr/bin/env bash\noptions=()\nwhile [[ ${1:-} == -* ]]; do\n    options+=("$1" "$2")\n    shift 2\ndone\nexec %q -L %q "${options[@]}" %q --library-path %q "$@"\n' \
            "$qemu" "$dir" "$loader" "/usr/$triplet/lib" >"$file"
    fi
    chmod +x "$file"
}

# The C library's minor version in a folder of headers (its features.h),
# 0 where there is none: the toolchain file compares the same two.
glibc_minor() {
    sed -n 's/^#define[[:space:]]*__GLIBC_MINOR__[[:space:]]*\([0-9]*\).*/\1/p' "$1/features.h" 2>/dev/null | grep . || echo 0
}

# The cross compiler's own loader: the interpreter it names in a program
# (/lib64/ld.so.1 for mips64el), in its C library's folder /usr/TRIPLET.
cross_loader() {
    local triplet=$1 scratch interp
    scratch=$(mktemp -d)
    echo 'int main(void) { return 0; }' >"$scratch/main.c"
    "$triplet-gcc" -o "$scratch/main" "$scratch/main.c"
    interp=$(LC_ALL=C readelf -l "$scratch/main" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
    rm -rf "$scratch"
    echo "/usr/$triplet/$(basename "$(dirname "$interp")")/$(basename "$interp")"
}

# Debian names a cross compiler after the GNU triplet of its target.
cross_compiler() { echo "g++-$(arch_query "$1" DEB_HOST_GNU_TYPE | tr _ -)"; }

arches_said() {
    local last=$((${#ARCHES[@]} - 1))
    local IFS=,
    echo "${ARCHES[*]:0:last} and ${ARCHES[last]}" | sed 's/,/, /g'
}

# The packages are fetched and unpacked, never installed: a postinst can
# register binfmt handlers. Debian 12's qemu-user-static holds the programs;
# Debian 13's holds only links, qemu-ARCH-static to qemu-ARCH, the programs
# of qemu-user, which it depends on: all that it depends on is unpacked.
qemu_user() {
    local logs=$1 dir=$2
    local arch kept=1
    for arch in "${ARCHES[@]}"; do [ -x "$dir/usr/bin/$(qemu_name "$arch")" ] || kept=0; done
    if [ -f "$dir.complete" ] && [ "$kept" -eq 1 ]; then
        return 0
    fi
    echo "qemu-user: fetching qemu-user-static and what it depends on into $dir"
    rm -rf "$dir" "$dir.apt"
    # Package lists of its own, as a machine's may be empty.
    arch=$(dpkg --print-architecture)
    logged "reading the package lists for qemu-user-static" "$logs/qemu-update.log" \
        private_apt "$arch" "$dir.apt" update
    logged "fetching qemu-user-static" "$logs/qemu-download.log" \
        private_apt "$arch" "$dir.apt" install -y --download-only qemu-user-static
    local deb
    for deb in "$dir.apt"/cache/archives/*.deb; do dpkg -x "$deb" "$dir"; done
    rm -rf "$dir.apt"
    sysroot_fix_links "$dir"
    # Only the programs of the architectures tested here are kept, under
    # both their names.
    local keep=() program
    for arch in "${ARCHES[@]}"; do
        program=$dir/usr/bin/$(qemu_name "$arch")
        keep+=(! -name "${program##*/}" ! -name "$(basename "$(realpath -m "$program")")")
    done
    find "$dir/usr/bin" -name 'qemu-*' "${keep[@]}" -delete
    for arch in "${ARCHES[@]}"; do
        program=$dir/usr/bin/$(qemu_name "$arch")
        if [ ! -f "$program" ] || [ ! -x "$program" ]; then
            logged_failed "finding ${program##*/} in qemu-user-static and what it depends on" "$logs/qemu-download.log"
        fi
    done
    touch "$dir.complete"
}
