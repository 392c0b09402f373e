#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the examples need, when they are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config time valgrind
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev rapidjson-dev
  libfreexl-dev libdxflib-dev libcairo2-dev libpng-dev fonts-noto-cjk fonts-dejavu-core fonts-symbola
  libxlsxwriter-dev libutfcpp-dev libstb-dev libboost-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-tools
  wine64 wine xvfb xauth fonts-nanum
  python3 python3-xlwt python3-ezdxf python3-matplotlib python3-numpy
  libreoffice-calc-nogui python3-pil
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
