#!/usr/bin/env bash
# Builds the Windows package: scripts/windows-package.sh [BUILD] gives BUILD/Morvel-VERSION-win64.zip
# (default build-win) with Morvel.dll (stripped), INSTALL.txt, Morvel-defaults.reg and the master
# workbook's template; BUILD/package holds the same files and Morvel.dll.debug beside the DLL.
# The defaults .reg comes from the command's first start in a Linux build of it (BUILD-host).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-win}"
scripts/install-deps.sh
host="${build}-host"
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DMORVEL_TESTS=OFF >/dev/null
cmake --build "$host" -j4 --target morvel_defaults_reg
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DMORVEL_DEFAULTS_REG="$PWD/$host/Morvel-defaults.reg" >/dev/null
cmake --build "$build" -j4 --target windows_package
echo "Windows package: $(ls "$build"/Morvel-*-win64.zip) (files and Morvel.dll.debug in $build/package)"
