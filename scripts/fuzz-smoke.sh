#!/usr/bin/env bash
# Runs every fuzz target for a few seconds over a scratch copy of its committed seed corpus.
set -euo pipefail
build=$1
seconds=${2:-10}
root="$(cd "$(dirname "$0")/.." && pwd)"
found=0
for src in "$root"/fuzz/*.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  found=1
  scratch=$(mktemp -d)
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$scratch/"; fi
  echo "fuzz smoke: $name (${seconds}s)"
  "$build/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$scratch" 2>&1 | tail -n 3
  rm -rf "$scratch"
done
[ "$found" = 1 ] || echo "fuzz smoke: no targets"
