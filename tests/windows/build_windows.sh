#!/usr/bin/env bash
# Cross-builds the Windows package and what its tests need: build_windows.sh SOURCE BUILD DEFAULTS_REG
# (DEFAULTS_REG: the settings' defaults .reg the Linux build made).
set -euo pipefail
source="$1"
build="$2"
defaults_reg="$3"
cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DMORVEL_DEFAULTS_REG="$defaults_reg" >/dev/null
# Two jobs: the machine is shared with the Linux build and its tests.
cmake --build "$build" -j2
