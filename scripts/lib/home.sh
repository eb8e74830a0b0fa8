# shellcheck shell=bash
# Sourced by the parts of ./test.sh (scripts/test/*.sh) and the benchmarks
# (bench.sh, bench/page.sh, which CI runs too): a home of their own
# for all they start, so that nothing they run writes in the user's.
#   own_home NAME   exports HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
#                   XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR in
#                   build/home/NAME, made afresh, and takes away the user's
#                   session bus, through which a program would reach the
#                   user's settings (dconf). npm keeps its downloads, which
#                   are worth keeping, in $QUORVEL3_CACHE/npm, and reads the
#                   user's own settings (~/.npmrc: a registry, a proxy).
# The tools that wrote in the user's home before this (the browsers,
# mutter, Mesa's shader cache, npm, ccache, GStreamer, dconf) all find it
# from these variables. The cache folder is found first, from the user's
# own home (scripts/lib/cache.sh).
home_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$home_root/scripts/lib/cache.sh"

own_home() {
    local home=$home_root/build/home/$1
    local user_npmrc=${npm_config_userconfig:-$HOME/.npmrc}
    rm -rf "$home"
    mkdir -p "$home"/{.config,.cache,.local/share,.local/state,runtime} "$QUORVEL3_CACHE/npm"
    chmod 700 "$home/runtime"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
        XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state \
        XDG_RUNTIME_DIR=$home/runtime
    unset DBUS_SESSION_BUS_ADDRESS
    export npm_config_userconfig=$user_npmrc npm_config_cache=$QUORVEL3_CACHE/npm \
        npm_config_logs_dir=$home/npm-logs
}
