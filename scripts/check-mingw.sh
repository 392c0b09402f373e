#!/usr/bin/env bash
# Compiles every plug-in source with the 64-bit Windows cross compiler (syntax only), so that the
# plug-in stays free of POSIX headers and of assumptions about wchar_t.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cxx=x86_64-w64-mingw32-g++
command -v "$cxx" >/dev/null || { echo "missing $cxx (package g++-mingw-w64-x86-64)"; exit 1; }

# The dialog templates the portable backend includes are written from the resource script.
generated="$(mktemp -d)"
trap 'rm -rf "$generated"' EXIT
/usr/bin/python3 "$root/scripts/rc_templates.py" "$root/morvel/ui/Morvel.rc" "$root/morvel/ui/resource.h" \
  "$generated/ui_templates.inc" || exit 1

# Boost.Geometry's headers, seen through a folder that holds nothing else of /usr/include.
mkdir -p "$generated/shared-headers"
ln -s /usr/include/boost "$generated/shared-headers/boost"

failed=0
count=0
while IFS= read -r src; do
  count=$((count + 1))
  if ! out=$("$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$root" -I"$generated" -isystem "$generated/shared-headers" "$src" 2>&1); then
    echo "FAILED: ${src#$root/}"
    echo "$out" | head -n 20
    failed=$((failed + 1))
  fi
done < <(find "$root/morvel" -name '*.cpp' | sort)

echo "mingw-w64: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
