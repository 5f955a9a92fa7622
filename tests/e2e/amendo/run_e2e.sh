#!/usr/bin/env bash
# Runs amendo and amdmerge on every fixture directory and compares what they printed, their
# exit status and the whole resulting directory with the fixture's expectations.
#
# A fixture holds: cmd (the command line, the tool's name first: amendo or amdmerge),
# optionally env (NAME=value lines; @DATA@ is the shipped data directory), in/ (the files the run starts with), out/ (every file
# there must be afterwards, byte for byte; no out/ means none), stdout (what the tool prints) and status.
# Usage: run_e2e.sh AMENDO AMDMERGE FIXTURES_DIR [FIXTURE...]
set -uo pipefail
data=$(cd "$(dirname "$0")/../../../amendo/data" && pwd) # the shipped upgrade data
amendo=$(realpath "$1") amdmerge=$(realpath "$2") fixtures=$3
shift 3
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=($(ls "$fixtures"))
failed=0
for name in "${cases[@]}"; do
  fx="$fixtures/$name"
  work=$(mktemp -d "${TMPDIR:-/tmp}/amde2e.XXXXXX")
  [ -d "$fx/in" ] && cp -R "$fx/in/." "$work/"
  read -r -a cmd < "$fx/cmd"
  case "${cmd[0]}" in
    amendo) cmd[0]=$amendo ;;
    amdmerge) cmd[0]=$amdmerge ;;
  esac
  envs=(TW_DISPLAY=lines)
  if [ -f "$fx/env" ]; then
    while IFS= read -r line; do [ -n "$line" ] && line=${line//@WORK@/$work}; envs+=("${line//@DATA@/$data}"); done < "$fx/env"
  fi
  (cd "$work" && env -u AMDCFG "${envs[@]}" "${cmd[@]}" > "$work/.stdout" 2> "$work/.stderr"
   echo $? > "$work/.status")
  problems=()
  want_status=$(cat "$fx/status")
  [ "$(cat "$work/.status")" = "$want_status" ] ||
    problems+=("exit status $(cat "$work/.status"), expected $want_status")
  if ! diff -u "$fx/stdout" "$work/.stdout" > "$work/.diff"; then
    problems+=("printed messages differ:\n$(cat "$work/.diff")")
  fi
  [ -s "$work/.stderr" ] && problems+=("wrote to stderr: $(cat "$work/.stderr")")
  rm -f "$work/.stdout" "$work/.stderr" "$work/.status" "$work/.diff"
  # git keeps no empty folders: a fixture without out/ expects the run to leave no file.
  want_files="$fx/out"
  [ -d "$want_files" ] || want_files=$(mktemp -d "${TMPDIR:-/tmp}/amde2e-empty.XXXXXX")
  if ! diff -r "$want_files" "$work" > "$work/../amde2e-$name.diff" 2>&1; then
    problems+=("files differ:\n$(cat "$work/../amde2e-$name.diff")")
  fi
  rm -f "$work/../amde2e-$name.diff"
  [ "$want_files" = "$fx/out" ] || rmdir "$want_files"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    for p in "${problems[@]}"; do printf '     %b\n' "$p"; done
    failed=$((failed + 1))
  fi
  rm -rf "$work"
done
[ $failed -eq 0 ] && echo "all ${#cases[@]} fixtures passed" || echo "$failed fixture(s) failed"
[ $failed -eq 0 ]
