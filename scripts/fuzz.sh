#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages
secs=${1:-60}; shift || true
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWKIT_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)"
mapfile -t targets < <(find build/fuzz/fuzz -type f -executable -name 'fuzz_*' | sort)
if [ $# -gt 0 ]; then targets=("$@"); fi
for t in "${targets[@]}"; do
  name=$(basename "$t")
  src=$(find fuzz -name "$name.cpp" -print -quit)
  seeds=""
  [ -n "$src" ] && [ -d "$(dirname "$src")/corpus" ] && seeds="$(dirname "$src")/corpus"
  work="build/fuzz/corpus-$name"
  mkdir -p "$work"
  echo "== $name for ${secs}s"
  "$t" -max_total_time="$secs" -print_final_stats=1 "$work" ${seeds:+"$seeds"} 2>&1 | tail -n 12
done
