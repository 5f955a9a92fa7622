#!/usr/bin/env bash
# Times libconv converting a generated old-release library against cp of the same file, and
# shows that its peak memory grows with the number of directory entries only: ten times the
# entries, and the same entries with many times the object data.
# Usage: bench/libconv/run_bench.sh [LIBCONV_BINARY] [OBJECTS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
libconv=${1:-$here/../../build/release/libconv/libconv}
objects=${2:-2000}
libconv=$(cd "$(dirname "$libconv")" && pwd)/$(basename "$libconv")
work=$(mktemp -d "${TMPDIR:-/tmp}/cvbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$here/gen_library.py" master.twd --objects "$objects"
python3 "$here/gen_library.py" big.twd --objects $((objects * 10))
python3 "$here/gen_library.py" fat.twd --objects "$objects" --labels 40
size=$(stat -c %s master.twd)

now() { date +%s.%N; }
secs() { echo "$2 - $1" | bc -l; }

runs=5
t_cp=0
t_cv=0
for _ in $(seq $runs); do
  rm -f copy.twd LIB.TWD LIB.old
  cp master.twd LIB.TWD
  sync
  t0=$(now); cp master.twd copy.twd; t1=$(now)
  t_cp=$(echo "$t_cp + $(secs "$t0" "$t1")" | bc -l)
  t0=$(now); TW_DISPLAY=lines "$libconv" --region-value 7 LIB.TWD > /dev/null; t1=$(now)
  t_cv=$(echo "$t_cv + $(secs "$t0" "$t1")" | bc -l)
done
cmp -s master.twd LIB.old || { echo "backup differs from the original" >&2; exit 1; }

rm -f LIB.TWD LIB.old; cp master.twd LIB.TWD
/usr/bin/time -v -o time_small.txt "$libconv" --region-value 7 LIB.TWD > /dev/null
rm -f LIB.TWD LIB.old; cp big.twd LIB.TWD
/usr/bin/time -v -o time_big.txt "$libconv" --region-value 7 LIB.TWD > /dev/null
rm -f LIB.TWD LIB.old; cp fat.twd LIB.TWD
/usr/bin/time -v -o time_fat.txt "$libconv" --region-value 7 LIB.TWD > /dev/null
rss_fat=$(awk -F': ' '/Maximum resident/ {print $2}' time_fat.txt)
rss_small=$(awk -F': ' '/Maximum resident/ {print $2}' time_small.txt)
rss_big=$(awk -F': ' '/Maximum resident/ {print $2}' time_big.txt)

printf 'library: %d objects, %d bytes (and %d objects, %d bytes)\n' "$objects" "$size" \
  $((objects * 10)) "$(stat -c %s big.twd)"
printf '%-8s %8.4f s (mean of %d)\n' cp "$(echo "$t_cp / $runs" | bc -l)" "$runs"
printf '%-8s %8.4f s (mean of %d)\n' libconv "$(echo "$t_cv / $runs" | bc -l)" "$runs"
printf 'ratio libconv/cp: %.1f\n' "$(echo "$t_cv / $t_cp" | bc -l)"
printf 'max RSS: %s KiB (%d objects), %s KiB (%d objects), %s KiB (%d objects, %d bytes)\n' \
  "$rss_small" "$objects" "$rss_big" $((objects * 10)) "$rss_fat" "$objects" \
  "$(stat -c %s fat.twd)"
