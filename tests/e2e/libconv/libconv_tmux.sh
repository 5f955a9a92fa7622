#!/usr/bin/env bash
# Drives the full-screen libconv in a private tmux server of 80 x 25 on a directory of fixture
# libraries (built from the sample sources by twdtool): the check list, the library field's
# texts and checks, the scroll-region dialog, failures with the choice to go on or stop, typed
# names, the directory dialog, TWDPATH, the rebuilt list and the backups. Libraries converted
# on the screen are compared byte for byte with batch mode's output of the same libraries.
# Usage: libconv_tmux.sh LIBCONV TWDTOOL SAMPLES_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
libconv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
twdtool=$2
samples=$(cd "$3" && pwd)
tmux_name=libconv tmux_target=cv
case_name=""
. "$(dirname "$0")/../tmux_session.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/cvtmux.XXXXXX")
trap 'tmux_ kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT INT TERM
passed=0
# Types text literally.
type_() { tmux_ send-keys -t cv -l -- "$1"; }
# The program's exit status once it has ended (the pane prints it).
wait_exit() {
    wait_for "EXIT="
    screen | sed -n 's/.*EXIT=\([0-9]*\).*/\1/p' | head -n 1
}

# Starts libconv in directory $1 with the environment given after it.
start() {
    local dir=$1
    shift
    # A second session keeps the server alive across the program's runs.
    tmux_ has-session -t keep 2>/dev/null || tmux_ new-session -d -s keep "sleep 600"
    tmux_ kill-session -t cv >/dev/null 2>&1
    tmux_ new-session -d -s cv -x 80 -y 25 -c "$dir" \
        "env TERM=xterm-256color $* '$libconv'; echo EXIT=\$?; sleep 600"
}
begin() {
    case_name=$1
}
ok() {
    passed=$((passed + 1))
}

build() { "$twdtool" build "$samples/$1.json" -o "$2" >/dev/null || fail "twdtool build $1"; }

# A directory of fixtures: two convertible libraries, one already converted, one corrupt (its
# header cut short), one subdirectory named like a library.
fixtures() {
    rm -rf "$1" && mkdir -p "$1" || exit 1
    build orders "$1/orders.twd"
    build stock "$1/stock.twd"
    build notes "$1/notes.twd"
    head -c 40 "$1/orders.twd" > "$1/broken.twd"
    mkdir "$1/sub.twd"
}

# Opens the library dialog from the main menu.
open_library_dialog() {
    wait_for "Library converter"
    keys C
    wait_for "Library to convert"
}
# Empties the text field the cursor is in (Shift-F6 deletes to the end of the line).
clear_field() {
    keys Home S-F6
}
# The line of the library field (the dialog's third row).
field_line() { screen | sed -n 10p; }

# Batch mode's output for a library, as the reference bytes.
reference() { # SOURCE_JSON VALUE OUT
    local d="$work/ref.$$"
    rm -rf "$d" && mkdir -p "$d"
    build "$1" "$d/lib.twd"
    (cd "$d" && "$libconv" --region-value "$2" lib > /dev/null) || fail "batch conversion of $1"
    cp "$d/lib.twd" "$3"
    rm -rf "$d"
}

# ---------------------------------------------------------------------------------------------
begin "the check list offers only the convertible libraries"
dir=$work/list
fixtures "$dir"
start "$dir"
open_library_dialog
keys F2
wait_for "<Enter> toggle check"
wait_for "<Alt-A> check all"
list=$(screen | sed -n 18,23p)
echo "$list" | grep -q "orders.twd" || fail "orders.twd not offered"
echo "$list" | grep -q "stock.twd" || fail "stock.twd not offered"
for absent in notes.twd broken.twd sub.twd; do
    echo "$list" | grep -q "$absent" && fail "$absent offered"
done
screen | grep -q "already been converted\|corrupted" && fail "a message for a library left out"
ok

begin "one checked row puts its name into the field"
keys Enter
wait_for "√ orders.twd"
keys F10
wait_gone "<Enter> toggle check"
field_line | grep -q " orders.twd " || fail "field: $(field_line)"
ok

begin "two checked rows put <<Selected>>, Esc accepting like F10"
keys BTab
keys F2
wait_for "<Enter> toggle check"
keys s Enter
wait_for "√ stock.twd"
keys Escape
wait_gone "<Enter> toggle check"
field_line | grep -q "<<Selected>>" || fail "field: $(field_line)"
ok

begin "Alt-U unchecks all: the field is empty and refused on accept"
keys BTab F2
wait_for "<Enter> toggle check"
keys M-u
wait_gone "√"
keys M-a
wait_for "√ stock.twd"
screen | grep -q "√ orders.twd" || fail "Alt-A left orders.twd unchecked"
keys M-u
wait_gone "√"
keys F10
wait_gone "<Enter> toggle check"
[ -z "$(field_line | tr -d ' ║')" ] || fail "field not empty: $(field_line)"
keys F10
wait_for "Field entry required"
ok

begin "a letter moves the bar; the scroll-region dialog converts stock.twd as batch mode does"
keys BTab F2
wait_for "<Enter> toggle check"
keys Home s Enter F10
wait_gone "<Enter> toggle check"
keys F10
wait_for "Scroll region data value"
screen | grep -q "Library:  stock.twd" || fail "library not shown"
screen | grep -q "Object:   F_Stock" || fail "object not shown"
screen | grep -q "Region:   parts" || fail "region not shown"
keys Escape
sleep 0.3
screen | grep -q "Scroll region data value" || fail "Esc left the region dialog"
type_ 12
keys Enter
wait_gone "Scroll region data value"
wait_for "Library to convert"
reference stock 12 "$work/stock.ref"
cmp -s "$dir/stock.twd" "$work/stock.ref" || fail "stock.twd differs from batch mode's"
[ -f "$dir/stock.old" ] || fail "no stock.old"
"$twdtool" check "$dir/stock.twd" > /dev/null || fail "twdtool check stock.twd"
ok

begin "the rebuilt list no longer offers the converted library"
echo "old backup" > "$dir/orders.old" # keep off deletes a previous backup as well
keys F2
wait_for "<Enter> toggle check"
screen | sed -n 18,23p | grep -q "stock.twd" && fail "stock.twd still offered"
screen | sed -n 18,23p | grep -q "orders.twd" || fail "orders.twd missing"
keys Enter F10
wait_gone "<Enter> toggle check"
type_ "N"
keys F10
wait_for "Scroll region data value"
type_ 5
keys Enter
wait_for "Library to convert"
[ -f "$dir/orders.old" ] && fail "orders.old kept with keep off"
reference orders 5 "$work/orders.ref"
cmp -s "$dir/orders.twd" "$work/orders.ref" || fail "orders.twd differs from batch mode's"
ok

begin "with nothing left to convert F2 says so"
keys F2
wait_for "No choices available"
keys Escape
wait_for "Library converter"
keys Q
[ "$(wait_exit)" = 0 ] || fail "exit status after a clean end"
ok

# ---------------------------------------------------------------------------------------------
begin "three checked libraries, a failure on the second: any key goes on"
dir=$work/three
rm -rf "$dir" && mkdir -p "$dir"
build stock "$dir/a.twd"
build stock "$dir/c d.twd" # a name with a blank
build stock "$dir/b.twd"
head -c 400 "$dir/b.twd" > "$dir/b.cut" && mv "$dir/b.cut" "$dir/b.twd"
cp "$dir/b.twd" "$work/b.orig"
cp "$dir/c d.twd" "$work/c.orig"
start "$dir"
open_library_dialog
keys F2
wait_for "<Enter> toggle check"
keys M-a F10 F10
wait_for "Scroll region data value"
type_ 1
keys Enter
wait_for "Press <ESC> to quit; press any other key to skip only this library."
screen | grep -q "Unexpected end of library file encountered." || fail "no message for b.twd"
keys Space
wait_for "Scroll region data value"
screen | grep -q "Library:  c d.twd" || fail "the third library did not follow"
type_ 1
keys Enter
wait_for "Library to convert"
cmp -s "$dir/b.twd" "$work/b.orig" || fail "b.twd changed"
cmp -s "$dir/c d.twd" "$work/c.orig" && fail "c d.twd not converted"
[ -f "$dir/c d.old" ] || fail "no backup of c d.twd"
ls "$dir" | grep -q '^TW' && fail "temporary file left: $(ls "$dir")"
ok

begin "three checked libraries, a failure on the second: Esc stops"
keys Escape
wait_for "Library converter"
keys Q
wait_exit > /dev/null
build stock "$dir/a.twd"
build stock "$dir/c d.twd"
rm -f "$dir"/*.old
cp "$dir/c d.twd" "$work/c.orig"
start "$dir"
open_library_dialog
keys F2
wait_for "<Enter> toggle check"
keys M-a F10 F10
wait_for "Scroll region data value"
type_ 1
keys Enter
wait_for "Press <ESC> to quit"
keys Escape
wait_gone "Press <ESC> to quit"
wait_for "Library to convert"
cmp -s "$dir/c d.twd" "$work/c.orig" || fail "c d.twd touched after Esc"
ok

begin "FORMS.TXT is refused; a typed name without extension converts"
keys Escape
wait_for "Library converter"
keys Q
wait_exit > /dev/null
dir=$work/typed
rm -rf "$dir" && mkdir -p "$dir/deep"
build stock "$dir/FORMS.TWD"
build stock "$dir/deep/parts.twd"
start "$dir"
open_library_dialog
type_ "FORMS.TXT"
keys F10
wait_for "The TWD form library extension must be ..twd"
clear_field
type_ "forms"
keys F10
wait_for "Scroll region data value"
type_ 7
keys Enter
wait_for "Library to convert"
[ -f "$dir/FORMS.old" ] || fail "no FORMS.old: $(ls "$dir")"
reference stock 7 "$work/forms.ref"
cmp -s "$dir/FORMS.TWD" "$work/forms.ref" || fail "FORMS.TWD differs from batch mode's"
ok

begin "a typed name with a directory part converts in that directory"
type_ "deep/parts"
keys F10
wait_for "Scroll region data value"
keys Enter
wait_for "Library to convert"
[ -f "$dir/deep/parts.old" ] || fail "no deep/parts.old"
ls "$dir" "$dir/deep" | grep -q '^TW' && fail "temporary file left"
ok

begin "a path of 16 characters is shown whole, one of 17 as ... and its last 13"
mkdir -p "$dir/abcdefgh"
build stock "$dir/abcdefgh/x.twd"      # abcdefgh/x.twd: 14
build stock "$dir/abcdefgh/xyz.twd"    # abcdefgh/xyz.twd: 16
build stock "$dir/abcdefgh/wxyz.twd"   # abcdefgh/wxyz.twd: 17
type_ "abcdefgh/xyz"
keys F10
wait_for "Library:  abcdefgh/xyz.twd "
keys Enter
wait_for "Library to convert"
type_ "abcdefgh/wxyz"
keys F10
wait_for "Library:  ...efgh/wxyz.twd "
keys Enter
wait_for "Library to convert"
ok

begin "an existing backup is replaced"
build stock "$dir/again.twd"
echo "old backup" > "$dir/again.old"
cp "$dir/again.twd" "$work/again.orig"
type_ "again.twd"
keys F10
wait_for "Scroll region data value"
keys Enter
wait_for "Library to convert"
cmp -s "$dir/again.old" "$work/again.orig" || fail "again.old is not the old library"
keys Escape
wait_for "Library converter"
ok

# ---------------------------------------------------------------------------------------------
begin "the directory dialog refuses a path ending in a separator and accepts C:\\ and a directory"
keys D
wait_for "Drive and directory to work in"
clear_field
for sep in / '\'; do
    clear_field
    type_ "$dir/deep$sep"
    keys F10
    wait_for "The specified drive/path is non-existent."
    wait_for "Drive and directory to work in"
done
keys End BSpace
keys F10
wait_gone "Drive and directory to work in"
wait_for "Library converter"
keys D
wait_for "Drive and directory to work in"
screen | grep -q "deep" || fail "the dialog does not show the new directory"
clear_field
type_ 'C:\'
keys F10
wait_gone "Drive and directory to work in"
wait_for "Library converter"
keys D
wait_for "Drive and directory to work in"
clear_field
type_ "$dir/abcdefgh"
keys F10
wait_gone "Drive and directory to work in"
keys C
wait_for "Library to convert"
keys F2
wait_for "<Enter> toggle check"
screen | sed -n 18,23p | grep -q "x.twd" || fail "the list is not of the new directory"
keys Escape Escape
wait_for "Library converter"
keys Q
[ "$(wait_exit)" = 0 ] || fail "exit status"
ok

begin "a drive with a relative directory is changed to once; the end returns to the start directory"
# Traced where strace can run: the last directory change at the end is back to the start.
# (A leak checker cannot run under a tracer.)
tracer=""
strace -qq -o /dev/null true 2>/dev/null &&
    tracer="ASAN_OPTIONS='${ASAN_OPTIONS:-}:detect_leaks=0' strace -qq -e trace=chdir -o '$work/chdir.log'"
start "$dir" "$tracer"
wait_for "Library converter"
keys D
wait_for "Drive and directory to work in"
clear_field
type_ 'C:deep'
keys F10
wait_gone "Drive and directory to work in"
screen | grep -q "non-existent" && fail "C:deep refused"
keys D
wait_for "Drive and directory to work in"
screen | grep -q "typed/deep " || fail "the dialog does not show typed/deep"
keys Escape
wait_for "Library converter"
keys Q
[ "$(wait_exit)" = 0 ] || fail "exit status"
if [ -n "$tracer" ]; then
    last=$(grep "^chdir(" "$work/chdir.log" | tail -n 1 | tr -s " ")
    [ "$last" = "chdir(\"$dir\") = 0" ] || fail "did not return to the start directory: $last"
fi
ok

# ---------------------------------------------------------------------------------------------
begin "TWDPATH with and without a trailing separator; a missing libconv.twd"
twd=$(dirname "$libconv")/libconv.twd
mkdir -p "$work/twd"
cp "$twd" "$work/twd/libconv.twd"
for p in "$work/twd" "$work/twd/" "$work/twd\\"; do
    start "$work/list" "TWDPATH='$p'"
    wait_for "Library converter"
    keys Q
    [ "$(wait_exit)" = 0 ] || fail "exit status with TWDPATH=$p"
done
start "$work/list" "TWDPATH='$work/none'"
[ "$(wait_exit)" = 1 ] || fail "exit status without libconv.twd"
screen | grep -q "^Error opening file .*none/libconv.twd" || fail "no message naming the library"
ok

begin "a dialog library without the menu, or without the library dialog: message 102"
source_json=$(dirname "$samples")/../libconv/libconv.json
without() { # OBJECT OUT_DIR
    mkdir -p "$2"
    python3 - "$source_json" "$1" > "$2/libconv.json" <<'PY'
import json, sys
lib = json.load(open(sys.argv[1]))
lib["objects"] = [o for o in lib["objects"] if o["name"] != sys.argv[2]]
print(json.dumps(lib))
PY
    "$twdtool" build "$2/libconv.json" -o "$2/libconv.twd" > /dev/null || fail "build without $1"
}
without M_Open "$work/nomenu"
start "$work/list" "TWDPATH='$work/nomenu'"
[ "$(wait_exit)" = 1 ] || fail "exit status without the menu"
screen | grep -q "^Can't read dialog box or menu from libconv.twd" || fail "no message 102"
without dF_Library "$work/nolib"
start "$work/list" "TWDPATH='$work/nolib'"
wait_for "Library converter"
keys C
# The menu shows the pending message; shown, it is no longer pending at the end.
wait_for "Can't read dialog box or menu from libconv.twd"
keys Q
[ "$(wait_exit)" = 0 ] || fail "exit status after the message was shown"
ok

begin "a scroll-region dialog that cannot be loaded fails the library before any rename"
without F_SrgnData "$work/nosrgn"
dir=$work/nosrgn/libs
mkdir -p "$dir"
build stock "$dir/stock.twd"
cp "$dir/stock.twd" "$work/stock.orig"
start "$dir" "TWDPATH='$work/nosrgn'"
open_library_dialog
type_ stock
keys F10
wait_for "Can't read dialog box or menu from libconv.twd"
wait_for "Press <ESC> to quit; press any other key to skip only this library."
keys Escape
wait_for "Library to convert"
cmp -s "$dir/stock.twd" "$work/stock.orig" || fail "stock.twd changed"
[ "$(ls "$dir")" = stock.twd ] || fail "files left: $(ls "$dir")"
keys Escape
wait_for "Library converter"
keys Q
wait_exit > /dev/null
ok

echo "libconv tmux: $passed passed, 0 failed"
