#!/usr/bin/env bash
# Whole runs of lib205up: banner and messages line for line, exit status, the files left and
# twdtool check of every converted library.
# Usage: run_e2e.sh LIB205UP GENLIB TWDTOOL
set -u
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
lib205up=$(abs "$1") genlib=$(abs "$2") twdtool=$(abs "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/lib205up_e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TW_DISPLAY=lines
failed=0 passed=0

banner=$'\nThis is a conversion program used to translate TWD form libraries.\nIt takes a 2.05 version of a twd form library and changes it into\na 3.05 version.  The old version is saved in a file with the same\nname but an extension of .old.\n '

# check NAME KIND ARG STATUS EXPECTED-LINES EXPECTED-FILES
check() {
  local name=$1 kind=$2 arg=$3 want_status=$4 want_lines=$5 want_files=$6
  local dir="$work/$name"
  mkdir -p "$dir/$(dirname "$arg")"
  "$genlib" "$kind" "$dir/$arg"
  cp "$dir/$arg" "$dir/.original"
  local out status
  out=$(cd "$dir" && "$lib205up" "$arg")
  status=$?
  local want="$banner"
  [ -n "$want_lines" ] && want+=$'\n'"$want_lines"
  local files
  files=$(cd "$dir" && find . -type f ! -name .original | sed 's|^\./||' | sort | tr '\n' ' ')
  local ok=1
  [ "$out" == "$want" ] || { ok=0; echo "$name: output differs"; diff <(echo "$want") <(echo "$out"); }
  [ "$status" == "$want_status" ] || { ok=0; echo "$name: status $status, want $want_status"; }
  [ "$files" == "$want_files" ] || { ok=0; echo "$name: files '$files', want '$want_files'"; }
  if [ "$want_status" == 0 ]; then
    "$twdtool" check "$dir/$arg" > /dev/null || { ok=0; echo "$name: twdtool check fails"; }
    cmp -s "$dir/.original" "$dir/${arg%.*}.old" 2>/dev/null || cmp -s "$dir/.original" "$dir/$arg.old" ||
      { ok=0; echo "$name: backup differs from the original"; }
  else
    cmp -s "$dir/.original" "$dir/$arg" || { ok=0; echo "$name: library changed"; }
  fi
  if [ $ok == 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

check plain plain FORMS.TWD 0 $'Form MAIN saved successfully.\nForm HELP saved successfully.' "FORMS.TWD FORMS.old "
check deleted deleted FORMS.TWD 0 $'Form MAIN saved successfully.\nForm HELP saved successfully.' "FORMS.TWD FORMS.old "
check empty empty FORMS.TWD 0 "" "FORMS.TWD FORMS.old "
check count count FORMS.TWD 1 "File or program has been corrupted" "FORMS.TWD "
check noext plain FORMS 0 $'Form MAIN saved successfully.\nForm HELP saved successfully.' "FORMS FORMS.old "
check dotdir plain LIB.V1/FORMS 0 $'Form MAIN saved successfully.\nForm HELP saved successfully.' "LIB.V1/FORMS LIB.V1/FORMS.old "

# Wrong argument counts touch nothing.
out=$(cd "$work" && "$lib205up")
status=$?
if [ "$out" == "$banner"$'\nCorrect usage: lib205up lib_file_name' ] && [ $status == 1 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "usage: status $status, output: $out"
fi

echo "$passed passed, $failed failed"
[ $failed == 0 ]
