#!/usr/bin/env bash
# Builds the kit and its tools, runs every test, replays the fuzz targets' seed corpora, then
# runs the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages

jobs=$(nproc)
echo "== Release build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
echo "== Tests (release)"
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 300

echo "== Fuzz targets (clang + libFuzzer): build, replay the seed corpora"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWKIT_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
for src in fuzz/*/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=$(dirname "$src")/corpus
  [ -d "$corpus" ] || continue
  echo "-- $name: $(ls "$corpus" | wc -l) seed(s)"
  "build/fuzz/$(dirname "$src")/$name" -runs=0 "$corpus" 2>&1 | tail -n 1
done

echo "== Sanitizer build (ASan + UBSan)"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTWKIT_SANITIZE=ON -DTWKIT_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
echo "== Tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600
