# Sourced by the project's scripts: makes sure what they need is installed.
#   ensure_tools TOOL...     checks for each TOOL itself (see have_tool) and
#                            installs the missing ones with apt where there is
#                            apt; elsewhere names them, with their Fedora and
#                            Arch packages, and stops the calling script
#   ensure_build_tools       ensure_tools for what building the program needs
#   ensure_packages PKG...   installs those of the Debian packages PKG... that
#                            are missing; stops on a system without apt
# Installing runs apt-get as root, sudo apt-get otherwise; without sudo it
# prints the command to run and stops the calling script.

# What building the program needs.
BUILD_TOOLS=(c++ make cmake sdl2)
# What a program on a virtual X display needs besides: the server and the GL
# driver it renders with.
XVFB_TOOLS=(xvfb gl-driver)

# Succeeds when TOOL is there.
have_tool() {
    case $1 in
    c++) command -v c++ || command -v g++ || command -v clang++ ;;
    make | cmake | pkg-config) command -v "$1" ;;
    # SDL's development files: pkg-config's entry for them, or the file
    # find_package(SDL2 CONFIG) reads, where distributions put it.
    sdl2)
        { command -v pkg-config && pkg-config --exists sdl2; } ||
            compgen -G '/usr/lib*/cmake/SDL2/*onfig.cmake' ||
            compgen -G '/usr/lib/*/cmake/SDL2/*onfig.cmake' ||
            compgen -G '/usr/local/lib*/cmake/SDL2/*onfig.cmake'
        ;;
    xvfb) command -v Xvfb ;;
    gl-driver) compgen -G '/usr/lib/*/dri/*_dri.so' || compgen -G '/usr/lib*/dri/*_dri.so' ;;
    xwd | convert) command -v "$1" ;;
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

ensure_tools() {
    local missing=() tool
    for tool in "$@"; do have_tool "$tool" || missing+=("$tool"); done
    [ ${#missing[@]} -eq 0 ] && return 0

    local debian=() fedora=() arch=()
    for tool in "${missing[@]}"; do
        debian+=("$(tool_package debian "$tool")")
        fedora+=("$(tool_package fedora "$tool")")
        arch+=("$(tool_package arch "$tool")")
    done
    if ! have_apt; then
        echo "Missing: ${missing[*]}. This system has no apt; install them with"
        echo "  on Fedora: sudo dnf install ${fedora[*]}"
        echo "  on Arch:   sudo pacman -S --needed ${arch[*]}"
        echo "or your system's own packages of them, then run this again."
        exit 1
    fi
    ensure_packages "${debian[@]}"
    for tool in "${missing[@]}"; do
        if ! have_tool "$tool"; then
            echo "Still missing after installing ${debian[*]}: $tool"
            exit 1
        fi
    done
}

ensure_build_tools() { ensure_tools "${BUILD_TOOLS[@]}"; }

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
    echo "Installing: ${missing[*]}"
    # The package lists of a fresh machine are empty: read them once per run.
    if [ -z "${QUORVEL3_APT_UPDATED:-}" ]; then
        "${sudo[@]}" apt-get update -qq
        export QUORVEL3_APT_UPDATED=1
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 \
        "${missing[@]}" >/dev/null
}

# The Debian packages of the same, for the scripts that run on Debian alone.
# What building the program needs.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev)
# What the tests need besides: GoogleTest, a virtual X display with the GL
# driver it renders with, and xwd and ImageMagick for run.sh's screenshot; the
# checkers (clang-format, clang-tidy, cppcheck, valgrind; g++ brings the
# sanitizers' runtimes) and clang++, which compiles the program once more to
# keep it free of clang's warnings.
TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xauth libgl1-mesa-dri libx11-dev x11-apps imagemagick
    clang-format clang-tidy cppcheck valgrind clang)
# What scripts/test/package.sh needs besides: dpkg-buildpackage and debhelper
# with the package's Build-Depends (build-essential, which dpkg-buildpackage
# requires too, cmake, libsdl2-dev), lintian, the desktop entry's and the
# AppStream validators, man for the manual page, ImageMagick's convert for
# the icon check, the unit tests' GoogleTest and Xlib, devscripts'
# hardening-check, and debootstrap, autopkgtest and piuparts for the tests of
# the installed package in a throwaway Debian.
PACKAGE_PACKAGES=(dpkg-dev debhelper build-essential cmake libsdl2-dev lintian desktop-file-utils
    appstream man-db imagemagick libgtest-dev libgmock-dev libx11-dev devscripts
    debootstrap autopkgtest piuparts)
