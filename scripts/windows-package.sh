#!/usr/bin/env bash
# Builds the Windows package: scripts/windows-package.sh [BUILD] gives BUILD/package (default
# build-win/package) with Morvel.dll, qev_ap/Morvel.xls and INSTALL.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-win}"
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target windows_package
echo "Windows package: $build/package"
