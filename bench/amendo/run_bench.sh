#!/usr/bin/env bash
# Times amendo against sed -E -f (the same whole-word substitutions) and cat on a generated
# C source tree, and checks that amendo's memory stays flat in the number of lines.
# Usage: bench/amendo/run_bench.sh [AMENDO_BINARY] [LINES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
amendo=${1:-$here/../../build/release/amendo/amendo}
lines=${2:-200000}
amendo=$(cd "$(dirname "$amendo")" && pwd)/$(basename "$amendo")
work=$(mktemp -d "${TMPDIR:-/tmp}/amdbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_tree.py" "$work" --lines "$lines" --files 40 --entries 500
cd "$work"
files=(src/*.c)
total=$(cat "${files[@]}" | wc -l)

now() { date +%s.%N; }
secs() { echo "$2 - $1" | bc -l; }

t0=$(now); cat "${files[@]}" > /dev/null; t1=$(now)
t_cat=$(secs "$t0" "$t1")

t0=$(now)
for f in "${files[@]}"; do sed -E -f subs.sed "$f" > "$f.sed"; done
t1=$(now)
t_sed=$(secs "$t0" "$t1")

export AMDCFG="$work" TW_DISPLAY=lines
t0=$(now)
/usr/bin/time -v -o time.txt "$amendo" 'src/*.c' > amendo.log
t1=$(now)
t_amd=$(secs "$t0" "$t1")
rss_many=$(awk -F': ' '/Maximum resident/ {print $2}' time.txt)

# The replaced text must agree with sed's: strip the comment blocks and compare.
"$amendo" -s 'src/*.c_u' > /dev/null
mismatch=0
for f in "${files[@]}"; do cmp -s "$f.sed" "${f}_s" || mismatch=$((mismatch + 1)); done

# Memory against the number of lines: one file of all lines and one of a tenth of them.
mkdir -p one small
cat "${files[@]}" > one/all.c
head -n $((total / 10)) one/all.c > small/part.c
/usr/bin/time -v -o t_big.txt "$amendo" one/all.c > /dev/null
/usr/bin/time -v -o t_small.txt "$amendo" small/part.c > /dev/null
rss_big=$(awk -F': ' '/Maximum resident/ {print $2}' t_big.txt)
rss_small=$(awk -F': ' '/Maximum resident/ {print $2}' t_small.txt)

out_lines=$(cat src/*.c_u | wc -l)
printf 'input: %d lines in %d files, 500 entries; amendo wrote %d lines\n' \
  "$total" "${#files[@]}" "$out_lines"
printf '%-8s %8.3f s  %12.0f lines/s\n' cat "$t_cat" "$(echo "$total / $t_cat" | bc -l)"
printf '%-8s %8.3f s  %12.0f lines/s\n' sed "$t_sed" "$(echo "$total / $t_sed" | bc -l)"
printf '%-8s %8.3f s  %12.0f lines/s\n' amendo "$t_amd" "$(echo "$total / $t_amd" | bc -l)"
printf 'ratios: amendo/sed %.3f  amendo/cat %.2f\n' \
  "$(echo "$t_amd / $t_sed" | bc -l)" "$(echo "$t_amd / $t_cat" | bc -l)"
printf 'max RSS: %s KiB (tree), %s KiB (%d lines in one file), %s KiB (%d lines)\n' \
  "$rss_many" "$rss_big" "$total" "$rss_small" $((total / 10))
printf 'files whose stripped output differs from sed: %d\n' "$mismatch"
