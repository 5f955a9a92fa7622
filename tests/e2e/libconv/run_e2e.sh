#!/usr/bin/env bash
# libconv batch mode as a user runs it: Ctrl-C (SIGINT) in the middle of a conversion leaves
# the library as it was and no temporary file behind; a converted library passes
# `twdtool check`.
# Usage: run_e2e.sh LIBCONV TWDTOOL GEN_LIBRARY_PY
set -euo pipefail
libconv=$1
twdtool=$2
gen=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/cve2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A converted library passes the checker, and its backup is the original.
python3 "$gen" SMALL.TWD --objects 50 --no-text-lines
cp SMALL.TWD small.orig
"$libconv" --region-value 3 small > out.txt || fail "conversion of SMALL.TWD: $(cat out.txt)"
grep -qx 'Converting library: small.twd' out.txt || fail "no progress line: $(cat out.txt)"
grep -qx '1 converted, 0 skipped, 0 failed' out.txt || fail "no counts line: $(cat out.txt)"
cmp -s SMALL.old small.orig || fail "SMALL.old is not the original library"
"$twdtool" check SMALL.TWD > check.txt || fail "twdtool check: $(cat check.txt)"

# SIGINT while a large library is being converted.
python3 "$gen" BIG.TWD --objects 30000
cp BIG.TWD big.orig
"$libconv" --region-value 3 BIG.TWD > int.txt 2>&1 &
pid=$!
for _ in $(seq 500); do
  grep -q 'Converting library' int.txt 2>/dev/null && break
  sleep 0.01
done
kill -INT "$pid"
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" = 130 ] || fail "exit status $rc after SIGINT, expected 130 (output: $(cat int.txt))"
grep -qx 'Interrupted: BIG.twd is as it was' int.txt || fail "no interruption line: $(cat int.txt)"
cmp -s BIG.TWD big.orig || fail "BIG.TWD changed"
left=$(ls | grep -c '^TW' || true)
[ "$left" = 0 ] || fail "temporary files left: $(ls)"
[ ! -e BIG.old ] || fail "BIG.old made"
echo "libconv e2e: 2 passed, 0 failed"
