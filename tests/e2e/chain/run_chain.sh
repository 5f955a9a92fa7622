#!/usr/bin/env bash
# Builds the sample libraries of the release before 2.05, converts them with libconv (batch
# mode) and then with lib205up, and checks every step's result: what one converter writes the
# next one must read.
set -euo pipefail
twd=$1 libconv=$2 lib205up=$3 samples=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/chain.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export TW_DISPLAY=lines
fail() { echo "FAIL: $*"; exit 1; }
version() { "$twd" dump "$1" | grep -m1 '"version"' | tr -d ' ",' | cut -d: -f2; }

for s in orders stock; do
  "$twd" build "$samples/$s.json" -o "$s.twd"
  [ "$(version "$s.twd")" = 1.136 ] || fail "$s.twd is not a library of the release before 2.05"
  cp "$s.twd" "$s.orig"
done
"$libconv" --region-value 7 orders stock > libconv.out || { cat libconv.out; fail "libconv failed"; }
for s in orders stock; do
  [ "$(version "$s.twd")" = 2.2 ] || fail "libconv left $s.twd at version $(version "$s.twd")"
  cmp -s "$s.old" "$s.orig" || fail "libconv's backup $s.old is not the original"
  "$twd" check "$s.twd" > /dev/null || fail "libconv's $s.twd does not pass check"
  cp "$s.twd" "$s.205"
  "$lib205up" "$s.twd" > "$s.lib205up.out" || { cat "$s.lib205up.out"; fail "lib205up $s.twd failed"; }
  grep -q 'saved successfully' "$s.lib205up.out" || fail "lib205up saved no form of $s.twd"
  [ "$(version "$s.twd")" = 3.0 ] || fail "lib205up left $s.twd at version $(version "$s.twd")"
  cmp -s "$s.old" "$s.205" || fail "lib205up's backup $s.old is not the 2.05 library"
  "$twd" check "$s.twd" > /dev/null || fail "lib205up's $s.twd does not pass check"
done
echo "1 passed, 0 failed"
