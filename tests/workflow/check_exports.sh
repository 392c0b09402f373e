#!/usr/bin/env bash
# Lists the dynamic symbols a shared library defines and fails unless Startup is the only one of
# ours (the linker's own section markers are not symbols of ours).
set -euo pipefail
lib="$1"
symbols=$(nm -D --defined-only "$lib" | awk '{print $NF}' |
          grep -v -E '^(_init|_fini|__bss_start|_edata|_end|__data_start|data_start|_IO_stdin_used)$' || true)
if [ "$symbols" != "Startup" ]; then
  echo "expected only Startup to be exported by $lib, found:"
  echo "$symbols"
  exit 1
fi
echo "only Startup is exported by $lib"
