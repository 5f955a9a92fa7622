#!/usr/bin/env bash
# Builds the tools and runs them on the bundled samples: amendo upgrades a sample program
# written against the old kit interface (the upgraded file is shown as a diff), strips the
# comment blocks again, and amdmerge writes the upgrade-data report; twdtool builds, checks and
# round-trips a sample form library; libconv converts copies of sample libraries of the release
# before 2.05 (built by twdtool), full screen in a terminal of at least 80 x 25, else in batch
# mode, and lib205up takes one of the results on to release 3.05. In such a terminal, kitkeys
# follows (Esc twice ends it).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages
echo "== Building"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
top=$PWD
bin=$top/build/release
demo=$top/build/demo
rm -rf "$demo" && mkdir -p "$demo" && cp samples/amendo/*.c "$demo/"
export AMDCFG=$top/amendo/data
cd "$demo"

echo; echo "== amendo notes.c"
"$bin/amendo/amendo" notes.c
echo; echo "== What the upgrade changed (diff -u notes.c notes.c_u)"
diff -u notes.c notes.c_u || true
echo; echo "== amendo -s notes.c_u (strip the comment blocks again)"
"$bin/amendo/amendo" -s notes.c_u
echo; echo "== amdmerge"
"$bin/amdmerge/amdmerge"
echo; echo "== The report amendo.prt (first 40 of $(wc -l < amendo.prt) lines)"
head -n 40 amendo.prt
echo; echo "== twdtool: build a form library from samples/twd/forms.json, check it, round-trip it"
cp "$top/samples/twd/forms.json" .
twd=$bin/tools/twdtool/twdtool
"$twd" build forms.json -o FORMS.TWD
"$twd" check FORMS.TWD
"$twd" dump FORMS.TWD > forms.dump.json
"$twd" build forms.dump.json -o COPY.TWD && cmp FORMS.TWD COPY.TWD && echo "dump | build gives FORMS.TWD back byte for byte"
sed 's/Grüße/Hello/' forms.json > changed.json && "$twd" build changed.json -o CHANGED.TWD
"$twd" diff FORMS.TWD CHANGED.TWD || true

# A terminal that can show a full-screen program of 80 x 25 (stdin and stdout on it).
full_screen() {
  [ -t 0 ] && [ -t 1 ] && [ "${TERM:-dumb}" != dumb ] || return 1
  local rows cols
  read -r rows cols < <(stty size 2>/dev/null || echo "0 0")
  [ "$rows" -ge 25 ] && [ "$cols" -ge 80 ]
}

echo; echo "== libconv: convert sample libraries of the release before 2.05 (built by twdtool)"
mkdir -p "$demo/libconv" && cd "$demo/libconv"
for s in orders stock notes; do "$twd" build "$top/samples/libconv/$s.json" -o "$s.twd"; done
libconv=$bin/libconv/libconv
if full_screen; then
  echo "libconv runs full screen on the copies in $PWD:"
  echo "Convert libraries, F2 for the list, Enter to check a library, F10 to accept; Quit ends."
  read -r -p "Press Enter to start libconv. " _
  "$libconv" || echo "libconv ended with status $?"
else
  echo "(no terminal of 80 x 25: libconv's batch mode instead)"
  echo "\$ libconv --list-regions orders stock"
  "$libconv" --list-regions orders stock
  echo "\$ libconv --region-value 10 orders stock notes"
  "$libconv" --region-value 10 orders stock notes
fi
for s in orders stock; do
  if [ -e "$s.old" ]; then "$twd" check "$s.twd"; fi
done

echo; echo "== lib205up: the converted 2.05 library on to release 3.05"
lib205up=$bin/lib205up/lib205up
if [ -e orders.old ]; then
  mkdir -p "$demo/lib205up" && cp orders.twd "$demo/lib205up/orders.twd" && cd "$demo/lib205up"
  echo "\$ lib205up orders.twd"
  TW_DISPLAY=lines "$lib205up" orders.twd || echo "lib205up ended with status $?"
  "$twd" check orders.twd
  echo "version now: $("$twd" dump orders.twd | grep -m1 '"version"')"
else
  echo "(orders.twd was not converted above: nothing to take on to 3.05)"
fi
cd "$demo"

echo; echo "Files are in $demo"

# kitkeys runs full screen: offered only on a terminal that can show its 80 x 25.
kitkeys=$bin/tools/kitkeys/kitkeys
if [ -t 0 ] && [ -t 1 ]; then
  read -r rows cols < <(stty size 2>/dev/null || echo "0 0")
  if [ "${TERM:-dumb}" = dumb ]; then
    echo; echo "kitkeys needs a terminal that can place the cursor (TERM=${TERM:-}); not offered."
  elif [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
    echo; echo "kitkeys needs a terminal of at least 80 x 25; this one is $cols x $rows."
    echo "Enlarge the window and run $kitkeys"
  else
    echo; read -r -p "Run kitkeys now (press keys, Esc twice to end)? [y/N] " answer
    case "$answer" in y|Y) "$kitkeys" ;; esac
  fi
fi
