#!/usr/bin/env bash
# The Debian package on this machine's own release, checked as the releases
# part checks it on the others (one list of checks, wherever it runs):
#   - made and read here by scripts/check-package.sh: reproducible,
#     lintian on the packages and the source package, the desktop entry,
#     the AppStream metainfo, the manual page, the icons, Depends and the
#     hardening;
#   - installed, run and removed in throwaway copies of a minimal Debian of
#     this release (scripts/lib/installed-package.sh): apt-get alone
#     installs what its window needs, its autopkgtest, piuparts;
#   - the minimal systems' own namespaces in a chroot whose / is not a
#     mount point (scripts/check-testbed-chroot.sh).
# Each check is named by the release. Nothing is installed into this
# machine but the tools the checks use. It needs root: mmdebstrap, chroot
# and piuparts do.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What it starts writes in a home of its own, not the user's.
. scripts/lib/home.sh
own_home package
if [ "$(id -u)" -ne 0 ]; then
    echo "The package check needs root (mmdebstrap, chroot, piuparts): run it as root" >&2
    exit 1
fi
. scripts/lib/deps.sh
. scripts/lib/ending.sh
. scripts/lib/installed-package.sh
. scripts/lib/logged.sh
. scripts/lib/native-build.sh
. scripts/lib/report.sh
. scripts/lib/testbed.sh
report_start
# Where the systems' mounts could not be kept to themselves, the installed
# package's checks cannot run: said at once.
if ! testbed_isolation; then
    echo "The package check cannot run here: $unavailable_why" >&2
    exit 1
fi
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}" \
    "${INSTALLED_CHECK_PACKAGES[@]}"
build_native e2e_tests

suite=$testbed_own
out=$PWD/build/package-check
work=$(mktemp -d)
on_end 'rm -rf "$work"'
echo "The package on $suite, this machine's own release"
mkdir -p "$out"
: >"$out/checks.results"
status=0
QUORVEL3_RESULTS=$out/checks.results scripts/check-package.sh "$out" || status=$?
report_import "$suite: " "$out/checks.results"
[ "$status" -eq 0 ] || fail "$suite: the package, made and read" "scripts/check-package.sh ended with status $status" || true
# What was built is tested installed even when a check of it failed.
installed_package_checks "$suite" "$out" "$out/logs" "$work" || true

# The test systems themselves in a chroot whose / is not a mount point,
# made of a copy of the same minimal system: their namespaces work where
# the mount / lies on shares nothing, and stop at once, saying what to do,
# where it does (scripts/check-testbed-chroot.sh).
chroot_what="$suite: the test systems in a chroot whose / is not a mount point"
if testbed_make "$out/logs" --name minbase "$suite" >/dev/null; then
    check "$chroot_what: their namespaces, on a mount that shares nothing" \
        scripts/check-testbed-chroot.sh private "$testbed_base" "$work" || true
    check "$chroot_what: on a mount that shares its mounts, a stop at once saying what to do" \
        scripts/check-testbed-chroot.sh shared "$testbed_base" "$work" || true
else
    not_run "$chroot_what" "a minimal $suite cannot be had: $unavailable_why"
fi

report_table "The package"
