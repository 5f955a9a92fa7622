#!/usr/bin/env bash
# Builds the tools and runs them on the bundled samples: amendo upgrades a sample program
# written against the old kit interface (the upgraded file is shown as a diff), strips the
# comment blocks again, and amdmerge writes the upgrade-data report; twdtool builds, checks and
# round-trips a sample form library. In a terminal of at least 80 x 25, kitkeys follows (Esc
# twice ends it).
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
