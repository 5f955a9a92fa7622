#!/usr/bin/env bash
# Installs the build into a prefix, moves the prefix elsewhere and checks that amendo and
# amdmerge still find the upgrade data installed with them: beside the running program,
# not at the configure-time path, and not through the name they were started by.
# Usage: install_moved.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/amdinst.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" ||
  fail "install: $(cat "$work/install.log")"
[ -f "$work/prefix/share/twkit/amendo.dat" ] || fail "amendo.dat not installed under the prefix"
[ -f "$work/prefix/share/twkit/amendo.txt" ] || fail "amendo.txt not installed under the prefix"
mv "$work/prefix" "$work/moved"
# An entry only the moved copy has tells where the data came from.
printf 'moved_only,*WN0_POINTER,found_in_moved_prefix\n' >> "$work/moved/share/twkit/amendo.dat"
mkdir "$work/src" "$work/links"
ln -s "$work/moved/bin/amendo" "$work/links/amendo" # started by another name, elsewhere
cd "$work/src"
printf 'moved_only();\n' > a.c
for prog in "$work/moved/bin/amendo" "$work/links/amendo"; do
  rm -f a.c_u
  env -u AMDCFG TW_DISPLAY=lines "$prog" a.c > out.txt 2>&1 || fail "$prog: $(cat out.txt)"
  grep -q '^found_in_moved_prefix();' a.c_u || fail "$prog did not use the moved data"
done
env -u AMDCFG TW_DISPLAY=lines "$work/moved/bin/amdmerge" > out.txt 2>&1 ||
  fail "amdmerge: $(cat out.txt)"
grep -q '^Replacement String:  found_in_moved_prefix$' amendo.prt ||
  fail "amdmerge did not use the moved data"
echo "ok: the moved install finds its data"
