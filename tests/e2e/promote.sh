#!/usr/bin/env bash
# Makes the outputs of failed golden checks (golden/*.out.*, cases/*.out.*) the new references.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
shopt -s nullglob
moved=0
for folder in "$here/golden" "$here/cases"; do
  for out in "$folder"/*.out.json; do
    name=$(basename "$out" .out.json)
    # A run under the host's variation mode is checked against the same references, never one.
    case "$name" in *.varied) echo "not promoted: $name (fix the cause instead)"; continue ;; esac
    mv -- "$out" "$folder/$name.result.json"
    mv -- "$folder/$name.out.transcript.jsonl" "$folder/$name.transcript.jsonl"
    rm -f -- "$folder/$name.out.png"
    echo "promoted $name"
    moved=$((moved + 1))
  done
done
[ "$moved" -gt 0 ] || echo "nothing to promote"
