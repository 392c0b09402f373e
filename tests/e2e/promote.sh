#!/usr/bin/env bash
# Makes the outputs of failed golden checks (golden/*.out.*) the new references.
set -euo pipefail
golden="$(cd "$(dirname "$0")" && pwd)/golden"
shopt -s nullglob
moved=0
for out in "$golden"/*.out.json; do
  name=$(basename "$out" .out.json)
  mv -- "$out" "$golden/$name.result.json"
  mv -- "$golden/$name.out.transcript.jsonl" "$golden/$name.transcript.jsonl"
  rm -f -- "$golden/$name.out.png"
  echo "promoted $name"
  moved=$((moved + 1))
done
[ "$moved" -gt 0 ] || echo "nothing to promote"
