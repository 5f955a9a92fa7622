#!/bin/sh
# The terminal backend is linked into the full-screen programs only: the first program given
# links ncursesw, the others do not, and those that open a display refuse TW_DISPLAY=terminal
# with their name and status 1.
set -u
full_screen=${1:?usage: terminal_linking.sh full-screen-program other-program...}
shift
command -v ldd >/dev/null 2>&1 || { echo "ldd is not installed: test skipped"; exit 77; }
ldd "$full_screen" | grep -q ncurses || { echo "FAIL: $full_screen does not link ncursesw"; exit 1; }
for p in "$@"; do
    if ldd "$p" | grep ncurses; then echo "FAIL: $p links ncurses"; exit 1; fi
done
for p in "$@"; do
    name=$(basename "$p")
    [ "$name" = twdtool ] && continue # opens no display
    dir=$(mktemp -d)
    err=$(cd "$dir" && TW_DISPLAY=terminal "$p" 2>&1 </dev/null)
    status=$?
    rm -rf "$dir"
    want="$name: this program has no terminal display (TW_DISPLAY=terminal)"
    if [ "$status" -ne 1 ] || ! printf '%s\n' "$err" | grep -F -q -x "$want"; then
        echo "FAIL: TW_DISPLAY=terminal $name: status $status, output:"; printf '%s\n' "$err"; exit 1
    fi
done
echo "ncursesw only in $(basename "$full_screen"); TW_DISPLAY=terminal refused by the others"
