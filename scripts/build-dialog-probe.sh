#!/usr/bin/env bash
# Cross-builds the Win32 dialog framework, the session driver and the plug-in's dialogs with
# mingw-w64 (warnings as errors), and links them with Morvel.rc into dialog_probe.exe.
# Usage: build-dialog-probe.sh OUTPUT_FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: build-dialog-probe.sh OUTPUT_FOLDER}"
mkdir -p "$out/obj"
cxx=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
for tool in "$cxx" "$windres"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (packages g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64)"; exit 1; }
done

/usr/bin/python3 "$root/scripts/rc_templates.py" "$root/morvel/ui/Morvel.rc" "$root/morvel/ui/resource.h" \
  "$out/ui_templates.inc"
"$windres" -I "$root/morvel/ui" -i "$root/morvel/ui/Morvel.rc" -O coff -o "$out/obj/Morvel.res.o"

common=(-std=c++17 -O1 -Wall -Wextra -Werror -I"$root" -I"$out" -DQEV_REGISTRY_BUILD)
platform_flags=(-Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
objects=("$out/obj/Morvel.res.o")
compile() {   # source, extra flags...
  local src="$1"; shift
  local obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  "$cxx" "${common[@]}" "$@" -c "$src" -o "$obj"
  objects+=("$obj")
}
for src in framework_win32.cpp framework_common.cpp session_win32.cpp; do
  compile "$root/platform/dialogs/$src" "${platform_flags[@]}"
done
compile "$root/platform/dialogs/png_encoder.cpp" "${platform_flags[@]}" -isystem /usr/include/stb
compile "$root/platform/system/utf.cpp" "${platform_flags[@]}" -isystem /usr/include/utf8cpp
compile "$root/platform/system/atomic_file_win32.cpp" "${platform_flags[@]}"
for src in morvel_dlg.cpp extension_dlg.cpp pickers.cpp setting_controls.cpp swatches.cpp ui_resources.cpp; do
  compile "$root/morvel/ui/$src" "${platform_flags[@]}"
done
compile "$root/morvel/settings/settings.cpp" "${platform_flags[@]}"
compile "$root/morvel/settings/extension_settings.cpp" "${platform_flags[@]}"
compile "$root/morvel/geometry/number_text.cpp" "${platform_flags[@]}"
compile "$root/morvel/geometry/geometry.cpp" "${platform_flags[@]}"
compile "$root/tests/dialogs_win/dialog_probe.cpp"
"$cxx" -o "$out/dialog_probe.exe" "${objects[@]}" -static -static-libgcc -static-libstdc++ -mconsole \
  -luser32 -lgdi32
echo "$out/dialog_probe.exe"
