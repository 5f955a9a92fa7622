#!/usr/bin/env bash
# Builds the tools and runs them on the bundled samples.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
if [ -t 0 ] && [ -t 1 ]; then
  echo "kitkeys: press keys to see their codes, Esc twice to end."
  build/release/tools/kitkeys/kitkeys
fi
