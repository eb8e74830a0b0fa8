# Sourced by the parts that run the native tests or their tools (native,
# package, windows, arches, web): one native build of everything, kept in
# one folder and shared by them all.
#   build_native [TARGET...]   installs what the build and its tests need,
#                              configures $native_build and builds TARGET...
#                              there (everything when none is named); the
#                              logs go to $native_build/logs
#   native_build               that folder, the test preset's, as an absolute
#                              path: set by build_native
# The build is the one scripts/test/native.sh checks: RelWithDebInfo, warnings as
# errors, with the tests, the benchmark and the tools. Two scripts that
# build it at once take turns.
native_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$native_root/scripts/lib/deps.sh"
. "$native_root/scripts/lib/logged.sh"
. "$native_root/scripts/lib/presets.sh"

build_native() {
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    native_build=$(preset_dir test)
    local logs=$native_build/logs lock
    mkdir -p "$logs"
    exec {lock}>"$native_build/.lock"
    if ! flock -n "$lock"; then
        echo "Waiting for another script's build in $native_build"
        flock "$lock"
    fi
    echo "The native build: ${*:-everything} in $native_build"
    logged "configuring the native build" "$logs/native-configure.log" cmake -S "$native_root" --preset test
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    logged --progress "building the native build" "$logs/native-build.log" cmake --build "$native_build" -j "$(nproc)" "${targets[@]}"
    exec {lock}>&-
}
