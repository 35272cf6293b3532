#!/usr/bin/env bash
# Runs every benchmark program of the build and prints their tables.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
for bench in "$build"/bin/bench_*; do
  echo "== $(basename "$bench")"
  "$bench"
  echo
done
