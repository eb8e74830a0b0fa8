# shellcheck disable=SC2034 # the tool and package lists are the callers'
# Sourced by the project's scripts: makes sure what they need is installed.
#   ensure_tools TOOL...     checks for each TOOL itself (see have_tool) and
#                            installs the missing ones with apt where there is
#                            apt; elsewhere names them, with their Fedora and
#                            Arch packages, and stops the calling script
#   ensure_build_tools       ensure_tools for what building the program needs
#   ensure_window_decorations
#                            on Debian, a plugin of libdecor's, which draws
#                            the window's title bar where SDL draws it
#   ensure_build_folder DIR  makes the build folder DIR, or, where the
#                            checkout is read-only, says so in a line and
#                            stops the calling script (before anything is
#                            installed: CMake would stop later, in its own
#                            words)
#   ensure_packages PKG...   installs those of the Debian packages PKG... that
#                            are missing; stops on a system without apt
#   apt_patiently CMD...     runs CMD (an apt-get) and, while it fails on a
#                            lock that apt itself does not wait for, says so
#                            and tries again, for up to $APT_LOCK_SECONDS
# Installing runs apt-get as root, sudo apt-get otherwise; without sudo it
# prints the command to run and stops the calling script. When another apt
# or dpkg is at work (unattended-upgrades on a freshly booted machine), it
# waits for it, says that it does, and goes on. apt's words are read, and so
# it speaks in the C locale (LC_ALL=C), whatever the user's language.

. "$(dirname "${BASH_SOURCE[0]}")/progress.sh"

# How long to wait for another apt or dpkg to finish: unattended-upgrades can
# take some minutes.
APT_LOCK_SECONDS=600

# What building the program needs.
BUILD_TOOLS=(c++ make cmake sdl2)
# What a program on a virtual X display needs besides: the server and the GL
# driver it renders with.
XVFB_TOOLS=(xvfb gl-driver)

# The command a script runs for TOOL, where it is one: for the compiler, the
# one CMake takes ($CXX, else the first of c++, g++, clang++).
tool_command() {
    case $1 in
    c++) echo "${CXX:-$(command -v c++ || command -v g++ || command -v clang++)}" ;;
    xvfb) echo Xvfb ;;
    sdl2 | gl-driver) ;;
    *) echo "$1" ;;
    esac
}

# Succeeds when COMMAND is there and is the tool: asked with OPTION, it ends
# with STATUS and prints a line that matches PATTERN, a line that every
# release of the tool prints alike. A stand-in of the same name that refuses
# the call, with an error that may well name the tool, has neither. Its
# words are read in the C locale, as they are on every machine.
is_tool() {
    local command=$1 option=$2 status=$3 pattern=$4 out code=0
    [ -n "$command" ] && command -v "$command" || return 1
    out=$(LC_ALL=C "$command" "$option" 2>&1 </dev/null) || code=$?
    [ "$code" -eq "$status" ] && grep -qE -- "$pattern" <<<"$out"
}

# A window dump as xwd writes one, of a single red pixel: a header of 25
# big-endian words (its size with the window's name, version 7, ZPixmap,
# depth 24, 1 × 1, least significant byte first, 32 bits a pixel, TrueColor
# with its masks), the name "q", no colours, then the pixel.
tiny_xwd() {
    local word bytes=''
    for word in 102 7 2 24 1 1 0 0 32 0 32 32 4 4 0xff0000 0xff00 0xff 8 256 0 1 1 0 0 0; do
        bytes+=$(printf '\\x%02x' $((word >> 24 & 255)) $((word >> 16 & 255)) \
            $((word >> 8 & 255)) $((word & 255)))
    done
    printf '%b' "$bytes" 'q\0\0\0\0377\0'
}

# Succeeds when TOOL is there, and is the one the scripts use.
have_tool() {
    case $1 in
    # A C++ compiler: it defines __cplusplus.
    c++)
        local cxx macros
        cxx=$(tool_command c++)
        [ -n "$cxx" ] && macros=$("$cxx" -x c++ -dM -E - </dev/null 2>/dev/null) &&
            grep -q '^#define __cplusplus ' <<<"$macros"
        ;;
    # make: it makes a target of a makefile given on its standard input.
    make)
        command -v make && [ "$(printf 'all:\n\t@echo made\n' | make -s -f - 2>/dev/null)" = made ]
        ;;
    cmake) is_tool cmake --version 0 '^cmake version [0-9]' ;;
    pkg-config) is_tool pkg-config --version 0 '^[0-9]+(\.[0-9]+)+$' ;;
    # SDL's development files: pkg-config's entry for them, or the file
    # find_package(SDL2 CONFIG) reads, where distributions put it.
    sdl2)
        { have_tool pkg-config && pkg-config --exists sdl2; } ||
            compgen -G '/usr/lib*/cmake/SDL2/*onfig.cmake' ||
            compgen -G '/usr/lib/*/cmake/SDL2/*onfig.cmake' ||
            compgen -G '/usr/local/lib*/cmake/SDL2/*onfig.cmake'
        ;;
    # Xvfb has no version option: its help lists the option that sets a
    # screen's size, as an X server's help does.
    xvfb) is_tool Xvfb -help 0 '^-screen [^ ]+ +WxHxD' ;;
    gl-driver) compgen -G '/usr/lib/*/dri/*_dri.so' || compgen -G '/usr/lib*/dri/*_dri.so' ;;
    # xwd asked for run.sh's screenshot with no display to take it from:
    # every release opens the display before it looks for the window, and
    # says, in one whole line, that it cannot. (What it answers to -version
    # changed: Debian 12's opens the display for that too, 13's prints its
    # version.)
    xwd) DISPLAY='' is_tool xwd -silent 1 "^xwd: +unable to open display ''$" ;;
    # run.sh's screenshot takes ImageMagick's convert, and on Windows and in
    # some images another program of that name stands first on PATH: it
    # must turn a window dump into a PNG, as run.sh asks it.
    convert)
        command -v convert && [ "$(tiny_xwd | convert xwd:- png:- 2>/dev/null | head -c 4)" = $'\x89PNG' ]
        ;;
    # The web test's: a node from elsewhere brings its own npm, and some
    # systems have a chromium that only says how to get the browser.
    # npm 9 (Debian 13's) writes a log in ~/.npm even for its version: it
    # is asked with a home of its own, thrown away after.
    npm)
        local home found=0
        home=$(mktemp -d) || return 1
        HOME=$home is_tool npm --version 0 '^[0-9]+(\.[0-9]+)+$' || found=$?
        rm -rf "$home"
        return "$found"
        ;;
    chromium) is_tool chromium --version 0 '^Chromium [0-9]' ;;
    git) is_tool git --version 0 '^git version [0-9]' ;;
    *)
        echo "have_tool: no such tool: $1" >&2
        return 2
        ;;
    esac
} >/dev/null

# The package that brings TOOL on a distribution: debian, fedora or arch.
tool_package() {
    local debian fedora arch
    case $2 in
    c++) debian=g++ fedora=gcc-c++ arch=gcc ;;
    make) debian=make fedora=make arch=make ;;
    cmake) debian=cmake fedora=cmake arch=cmake ;;
    pkg-config) debian=pkg-config fedora=pkgconf-pkg-config arch=pkgconf ;;
    sdl2) debian=libsdl2-dev fedora=SDL2-devel arch=sdl2 ;;
    xvfb) debian=xvfb fedora=xorg-x11-server-Xvfb arch=xorg-server-xvfb ;;
    gl-driver) debian=libgl1-mesa-dri fedora=mesa-dri-drivers arch=mesa ;;
    xwd) debian=x11-apps fedora=xwd arch=xorg-xwd ;;
    convert) debian=imagemagick fedora=ImageMagick arch=imagemagick ;;
    npm) debian=npm fedora=nodejs-npm arch=npm ;;
    chromium) debian=chromium fedora=chromium arch=chromium ;;
    git) debian=git fedora=git arch=git ;;
    esac
    case $1 in
    debian) echo "$debian" ;;
    fedora) echo "$fedora" ;;
    arch) echo "$arch" ;;
    esac
}

have_apt() {
    command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1
}

# Names the program that stands where TOOL should be, if one does.
say_stand_in() {
    local found
    found=$(command -v "$(tool_command "$1")") || return 0
    echo "$found is not the $1 these scripts use (another program of that name)."
}

ensure_tools() {
    local missing=() tool
    for tool in "$@"; do have_tool "$tool" || missing+=("$tool"); done
    [ ${#missing[@]} -eq 0 ] && return 0
    for tool in "${missing[@]}"; do say_stand_in "$tool"; done

    local debian=() fedora=() arch_linux=()
    for tool in "${missing[@]}"; do
        debian+=("$(tool_package debian "$tool")")
        fedora+=("$(tool_package fedora "$tool")")
        arch_linux+=("$(tool_package arch "$tool")")
    done
    if ! have_apt; then
        echo "Missing: ${missing[*]}. This system has no apt; install them with"
        echo "  on Fedora: sudo dnf install ${fedora[*]}"
        echo "  on Arch:   sudo pacman -S --needed ${arch_linux[*]}"
        echo "or your system's own packages of them, then run this again."
        exit 1
    fi
    ensure_packages "${debian[@]}"
    for tool in "${missing[@]}"; do
        if ! have_tool "$tool"; then
            echo "Still missing with ${debian[*]} installed: $tool"
            command -v "$(tool_command "$tool")" >/dev/null 2>&1 &&
                echo "Put the real one ahead of $(command -v "$(tool_command "$tool")") on PATH, or remove that."
            exit 1
        fi
    done
}

ensure_build_tools() { ensure_tools "${BUILD_TOOLS[@]}"; }

# On GNOME SDL's window gets its title bar and close button from a plugin of
# libdecor's, which libdecor only recommends: an install that leaves out
# recommends (as these scripts' do) would show the window with neither.
# Where no plugin is installed, libdecor's own first choice of one, from its
# package's record (its name differs between releases).
ensure_window_decorations() {
    have_apt || return 0
    # Read whole before it is searched: grep -q ends at its match, and under
    # pipefail a dpkg-query with more to write would then fail the search.
    local installed plugin
    installed=$(dpkg-query -W -f='${Status} ${Provides}\n' 2>/dev/null)
    grep -qE '^install ok installed .*\blibdecor-0-plugin-1\b' <<<"$installed" && return 0
    plugin=$(dpkg-query -W -f='${Recommends}' libdecor-0-0 2>/dev/null | sed 's/[ ,|].*//')
    [ -z "$plugin" ] || ensure_packages "$plugin"
}

ensure_build_folder() {
    mkdir -p "$1" 2>/dev/null && [ -w "$1" ] && return 0
    echo "${0##*/}: cannot write to $(realpath -m "$1"), where it builds: clone the project into a folder you may write to (or make this one writable), then run it again." >&2
    exit 1
}

ensure_packages() {
    if ! have_apt; then
        echo "These are Debian packages, and this system has no apt: $*"
        echo "Install what they hold with your system's own packages, then run this again."
        exit 1
    fi
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "These packages are missing: ${missing[*]}"
            echo "Install them as root, then run this again:"
            echo "  apt-get update && apt-get install -y ${missing[*]}"
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}, with what they need."
    echo "That takes from a minute to some minutes, as fast as the connection goes; apt says how far it is."
    # The package lists of a fresh machine are empty: read them once per run.
    if [ -z "${QUORVEL3_APT_UPDATED:-}" ]; then
        echo "Reading the package lists (apt-get update)..."
        apt_patiently "${sudo[@]}" env LC_ALL=C apt-get update -qq
        export QUORVEL3_APT_UPDATED=1
    fi
    apt_patiently say_progress "${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get install \
        -y -q --no-install-recommends -o DPkg::Lock::Timeout="$APT_LOCK_SECONDS" "${missing[@]}"
}

# Runs CMD..., an apt-get install at a quiet level of 1 (-q), and of its
# standard output shows how far it is: its summary of what it installs and
# how much it fetches, then a line at each quarter of the packages fetched,
# of those unpacked and of those set up. It waits for dpkg's lock itself
# (DPkg::Lock::Timeout) and says so: only the first of those lines is shown,
# and then that it went on.
say_progress() {
    # apt_progress's counts, for this install alone.
    local said='' going='' total=0 fetched=0 unpacked=0 set_up=0
    "$@" | progress_filter apt_progress
    return "${PIPESTATUS[0]}"
}
# say_progress's reader of apt's lines (scripts/lib/progress.sh).
apt_progress() {
    local line=$1 count
    case $line in
    "Waiting for cache lock"*)
        [ -n "$said" ] ||
            echo "Waiting (up to $((APT_LOCK_SECONDS / 60)) minutes) for another apt or dpkg to finish: ${line#Waiting for cache lock: }"
        said=1
        return 0
        ;;
    esac
    [ -z "$said" ] || [ -n "$going" ] || echo "The lock is free again: going on."
    going=1
    case $line in
    # "0 upgraded, 249 newly installed, 0 to remove and 0 not upgraded."
    [0-9]*" upgraded, "*" newly installed, "*)
        echo "apt: $line"
        count=${line%% upgraded,*}
        total=${line#* upgraded, }
        total=$((count + ${total%% newly installed*}))
        ;;
    "Need to get "* | "Fetched "*) echo "apt: $line" ;;
    "Get:"*)
        fetched=$((fetched + 1))
        progress_at fetched "$fetched" "$total" "apt: fetched $fetched of $total packages"
        ;;
    "Unpacking "*)
        unpacked=$((unpacked + 1))
        progress_at unpacked "$unpacked" "$total" "apt: unpacked $unpacked of $total packages"
        ;;
    "Setting up "*)
        set_up=$((set_up + 1))
        progress_at set_up "$set_up" "$total" "apt: set up $set_up of $total packages"
        ;;
    esac
}

apt_patiently() {
    local deadline=$((SECONDS + APT_LOCK_SECONDS)) err said=''
    # Standard output goes on as it is (fd 3); standard error is kept, to
    # tell a busy lock from any other failure, in apt's own words.
    until err=$(LC_ALL=C "$@" 2>&1 >&3); do
        if ! grep -q 'Could not get lock' <<<"$err" || [ "$SECONDS" -ge "$deadline" ]; then
            printf '%s\n' "$err" >&2
            return 1
        fi
        if [ -z "$said" ]; then
            echo "Waiting (up to $((APT_LOCK_SECONDS / 60)) minutes) for another apt to finish: $(grep -m 1 -o 'Could not get lock.*' <<<"$err")"
            said=1
        fi
        sleep 5
    done 3>&1
    # On success only apt's warnings, not its notes.
    grep '^W:' <<<"$err" >&2 || true
    [ -z "$said" ] || echo "The lock was freed, and apt went on."
}

# The Debian packages of the same, for the scripts that run on Debian alone.
# What building the program needs.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev)
# What the native tests need besides (scripts/lib/native-build.sh builds them):
# GoogleTest, Xlib, a virtual X display with the GL driver it renders with,
# valgrind for the memcheck tests, xwd and ImageMagick for run.sh's
# screenshot, the headless Wayland compositor sway with grim and jq, and
# GNOME's mutter with a session bus (dbus-daemon) and libdbus for the keys
# the tests press on it, KDE Plasma's KWin on Wayland with its own
# decoration, Breeze, which Plasma brings, and the X desktops' window
# managers, openbox, xfwm4, KWin on X, marco and muffin, with wmctrl for
# their windows and their close; marco and muffin with the settings schemas
# their desktops' settings daemons ship (mate-settings-daemon-common,
# cinnamon-settings-daemon), which each reads at start; weston, with xdotool
# for its seat on its X11 backend; and a plugin of libdecor's (cairo's, in
# every release), with which SDL draws the window's title bar on mutter and
# weston, as run.sh installs one: on weston its close button is the user's
# close.
TEST_PACKAGES=(libgtest-dev libgmock-dev libx11-dev xvfb xauth libgl1-mesa-dri valgrind x11-apps
    imagemagick sway grim jq mutter kwin-wayland kwin-style-breeze openbox xfwm4 kwin-x11 marco
    mate-settings-daemon-common muffin cinnamon-settings-daemon wmctrl dbus-daemon libdbus-1-dev
    weston xdotool libdecor-0-plugin-1-cairo)
# What scripts/test/native.sh's checkers need besides: clang-format,
# clang-tidy and cppcheck, clang++, which compiles the program once more
# to keep it free of clang's warnings (g++ brings the sanitizers' runtimes),
# and shellcheck for the scripts.
CHECK_PACKAGES=(clang-format clang-tidy cppcheck clang shellcheck)
# What scripts/check-package.sh needs besides the build's packages, wherever
# it runs: dpkg-buildpackage and debhelper with the rest of the package's
# Build-Depends (build-essential, which dpkg-buildpackage requires too),
# reprotest with what its variations need (disorderfs for the order of
# files, faketime for the time) and diffoscope's minimal one to say where
# builds differ, lintian, the desktop entry's and the AppStream validators,
# man for the manual page, devscripts' hardening-check, and ImageMagick for
# the icons.
PACKAGE_CHECK_PACKAGES=(dpkg-dev debhelper build-essential reprotest disorderfs faketime diffoscope-minimal
    lintian desktop-file-utils appstream man-db devscripts imagemagick)
# What the tests of the installed package need on this machine
# (scripts/lib/installed-package.sh, in the package and releases parts):
# mmdebstrap for the minimal systems, autopkgtest, piuparts, and dpkg-dev
# for the changelog's version.
INSTALLED_CHECK_PACKAGES=(mmdebstrap autopkgtest piuparts dpkg-dev)
# What the releases part's system of each release gets, with
# --no-install-recommends: what scripts/check-package.sh and ./test.sh
# native install, which they then find there, and the GL that SDL loads.
RELEASE_TESTBED_PACKAGES=("${PACKAGE_CHECK_PACKAGES[@]}" libgl1
    "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CHECK_PACKAGES[@]}")
# And the newcomer's system, in which ./run.sh runs first: what the README's
# clone takes.
NEWCOMER_PACKAGES=(git ca-certificates)
# What scripts/test/windows.sh needs besides the native tests' packages:
# the cross compiler; Debian's source of SDL (dpkg-dev); Wine and the X
# libraries it loads at run time, and Xvfb for wineboot's display.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 cmake make dpkg-dev
    wine wine64 libgl1 libgl1-mesa-dri libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3
    libxcomposite1 libxinerama1 libxxf86vm1 xvfb)
# What scripts/test/arches.sh needs here besides the cross compilers
# (sysroot.sh's cross_compiler names each): dpkg-dev for
# dpkg-architecture, and file, which names what was built. And
# what each architecture's sysroot holds besides the C library and what
# these depend on: SDL's development files, GoogleTest for the unit tests,
# the C++ runtime they run with, and libdecor's cairo plugin, with which SDL
# draws the window's title bar on mutter, as the tests' packages have it here.
ARCHES_PACKAGES=(dpkg-dev file)
SYSROOT_PACKAGES=(libsdl2-dev libgtest-dev libstdc++6 libdecor-0-plugin-1-cairo)
# What the page's build needs (scripts/lib/web-page.sh): Emscripten itself,
# CMake, and Debian's source of SDL (dpkg-dev).
WEB_BUILD_PACKAGES=(emscripten cmake make dpkg-dev)
# What the page's checks and its benchmark run it in: the browsers
# (webkit2gtk-driver brings WebKit's driver and MiniBrowser) on a virtual X
# display; ImageMagick for the checks' screenshots, brotli for the
# benchmark's look at the page's size, python3 for the page's local server
# (scripts/run-web.sh too).
BROWSER_PACKAGES=(chromium firefox-esr webkit2gtk-driver xvfb python3)
WEB_CHECK_PACKAGES=(imagemagick)
WEB_BENCH_PACKAGES=(brotli)
SERVE_PACKAGES=(python3)
# What scripts/make-animation.sh needs besides the build: ImageMagick, which
# draws the frames, and gifsicle, which packs them.
ANIMATION_PACKAGES=(imagemagick gifsicle)
