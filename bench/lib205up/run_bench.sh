#!/usr/bin/env bash
# Times lib205up against cp of the same library for 500, 2000 and 8000 forms, with the peak
# memory of each conversion.
# Usage: bench/lib205up/run_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
lib205up=$build/lib205up/lib205up
gen=$build/bench/lib205up/lib205up_benchgen
work=$(mktemp -d "${TMPDIR:-/tmp}/lib205up_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TW_DISPLAY=lines

now() { date +%s.%N; }
secs() { echo "$2 - $1" | bc -l; }

printf '%6s %10s %9s %9s %7s %9s %10s\n' forms bytes cp_s lib205up_s ratio us/form maxrss_KiB
for n in 500 2000 8000; do
  dir=$work/$n
  mkdir -p "$dir"
  "$gen" "$n" "$dir/FORMS.TWD"
  size=$(stat -c %s "$dir/FORMS.TWD")
  cp "$dir/FORMS.TWD" "$dir/orig"
  # Warm the page cache, then time cp of the same file.
  cat "$dir/orig" > /dev/null
  t0=$(now); cp "$dir/orig" "$dir/copy"; t1=$(now)
  t_cp=$(secs "$t0" "$t1")
  t0=$(now)
  /usr/bin/time -v -o "$dir/time.txt" "$lib205up" "$dir/FORMS.TWD" > "$dir/log"
  t1=$(now)
  t_conv=$(secs "$t0" "$t1")
  rss=$(awk -F': ' '/Maximum resident/ {print $2}' "$dir/time.txt")
  saved=$(grep -c 'saved successfully' "$dir/log")
  [ "$saved" == "$n" ] || { echo "only $saved of $n forms saved"; exit 1; }
  printf '%6d %10d %9.4f %9.4f %7.1f %9.1f %10s\n' "$n" "$size" "$t_cp" "$t_conv" \
    "$(echo "$t_conv / $t_cp" | bc -l)" "$(echo "$t_conv * 1000000 / $n" | bc -l)" "$rss"
done
