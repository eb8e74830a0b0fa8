# Sourced by the scripts that keep what they build or fetch between runs,
# outside the source tree (SDL's cross-builds, the sysroots and qemu, the
# Wine prefix, the package's test system):
#   QUORVEL3_CACHE   the folder they keep it in, exported:
#                    $XDG_CACHE_HOME/quorvel3 (~/.cache/quorvel3) unless set.
#                    Delete it to start from nothing; set it to keep a run's
#                    things apart from another's.
QUORVEL3_CACHE=${QUORVEL3_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel3}
export QUORVEL3_CACHE
