# shellcheck shell=bash
# Sourced by the scripts that build: each build folder as CMakePresets.json
# names it, and nowhere else.
#   preset_dir PRESET   prints the build folder of the configure preset
#                       PRESET, an absolute path (cmake/preset-dir.cmake);
#                       CMake reads the presets, so call it once the build
#                       tools are installed

preset_dir() {
    cmake -DPRESET="$1" -P "$(dirname "${BASH_SOURCE[0]}")/../../cmake/preset-dir.cmake"
}
