# Sourced by the project's scripts: installs the Debian packages they need.
#   ensure_packages PKG...   installs those of PKG... that are missing
# As root it calls apt-get; otherwise sudo apt-get; without sudo it prints
# the command to run and stops the calling script.

ensure_packages() {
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

# What building the program needs.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev)
# What the tests need besides: GoogleTest, a virtual X display with the GL
# driver it renders with, and the X tools that look at the window; the
# checkers (clang-format, clang-tidy, cppcheck, valgrind; g++ brings the
# sanitizers' runtimes); and what CPack needs for the Debian package
# (dpkg-shlibdeps from dpkg-dev, and file).
TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xauth libgl1-mesa-dri libx11-dev x11-utils x11-apps
    clang-format clang-tidy cppcheck valgrind dpkg-dev file
    xdotool imagemagick)
# What the benchmark needs besides: a virtual X display and the GL driver.
BENCH_PACKAGES=(xvfb xauth libgl1-mesa-dri)
# What tools/check-package.sh needs besides: dpkg-buildpackage and debhelper
# with the package's Build-Depends (build-essential, which dpkg-buildpackage
# requires too, cmake, libsdl2-dev), lintian, the desktop entry's and the
# AppStream validators, man for the manual page, and ImageMagick's convert
# for the icon check.
PACKAGE_PACKAGES=(dpkg-dev debhelper build-essential cmake libsdl2-dev lintian desktop-file-utils
    appstream man-db imagemagick)
