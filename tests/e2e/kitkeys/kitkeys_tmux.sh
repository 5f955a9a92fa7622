#!/bin/sh
# Runs kitkeys in a private tmux server, sends keys and reads their codes off the screen.
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
kitkeys=${1:?usage: kitkeys_tmux.sh path/to/kitkeys}

tmux_name=kitkeys tmux_target=kk
. "$(dirname "$0")/../tmux_session.sh"

# The screen is kitkeys' window, whole: a frame of 80 x 24 (top and bottom corners, a side
# at both ends of every row between) and the prompt on row 25, nothing else.
clean_screen() {
    shot=$(screen)
    rows=$(printf '%s\n' "$shot" | wc -l)
    bad=$(printf '%s\n' "$shot" | awk -v rows="$rows" '
        NR == 1 && !(/^┌/ && /┐$/) { print NR; next }
        NR >= 2 && NR <= 23 && !(/^│/ && /│$/) { print NR; next }
        NR == 24 && !(/^└/ && /┘$/) { print NR; next }
        NR == 25 && !/^ Press any key to see its code\./ { print NR; next }
        NR > 25 { print NR }')
    if [ "$rows" -ne 25 ] || [ -n "$bad" ] || printf '%s' "$shot" | grep -F -q "too small"; then
        echo "FAIL: not a clean screen $1 (rows $rows; bad rows: $bad)"
        printf '%s\n' "$shot"
        exit 1
    fi
}

tmux_ new-session -d -s kk -x 80 -y 25 \
    "env TERM=xterm-256color LC_ALL=C.UTF-8 '$kitkeys'; echo \"kitkeys exited with status \$?\"; sleep 600" ||
    { echo "FAIL: cannot start tmux"; exit 1; }

wait_for "Esc twice in a row ends kitkeys"
clean_screen "at start-up"

# tmux key name, kit key code, key name as kitkeys shows it.
while read -r key code name; do
    tmux_ send-keys -t kk "$key"
    wait_for " $code   $name "
done <<'KEYS'
F1 -59 F1
F10 -68 F10
S-F3 -86 Shift-F3
S-F8 -91 Shift-F8
C-F6 -99 Ctrl-F6
M-a -30 Alt-A
M-u -22 Alt-U
C-Left -115 Ctrl-Left
C-PPage -132 Ctrl-PgUp
BTab -15 Shift-Tab
Home -71 Home
DC -83 Del
q 113 'q'
KEYS

# The window's border is drawn with Unicode box drawing.
for glyph in "┌" "┐" "└" "┘" "│" "─"; do
    screen | grep -F -q "$glyph" || { echo "FAIL: no '$glyph' in the border"; screen; exit 1; }
done

# Shrunk below 80 x 25 the terminal shows one line of notice instead of a broken screen,
# and the keys typed meanwhile are kept ...
tmux_ resize-window -t kk -x 70 -y 20
wait_for "Terminal too small: 80 x 25 needed"
tmux_ send-keys -t kk x y
sleep 0.3
small=$(screen)
if [ "$(printf '%s\n' "$small" | grep -c .)" -ne 1 ] || printf '%s' "$small" | grep -F -q "'x'"; then
    echo "FAIL: while small, the screen shows more than the notice:"; printf '%s\n' "$small"; exit 1
fi
# ... and arrive once it is large enough again, on a clean screen of 80 x 25.
tmux_ resize-window -t kk -x 80 -y 25
wait_for "    121   'y' "
clean_screen "after the resize"
screen | sed -n 22,23p | grep -F -q "    120   'x' " ||
    { echo "FAIL: the key typed while small is not on the line before 'y'"; screen; exit 1; }

# Esc followed by another key does not end the program ...
tmux_ send-keys -t kk Escape
wait_for "     27   Esc "
tmux_ send-keys -t kk z
wait_for " 122   'z' "
if screen | grep -F -q "kitkeys exited"; then
    echo "FAIL: Esc then another key ended kitkeys"
    exit 1
fi
# ... two Esc presses in a row do.
tmux_ send-keys -t kk Escape Escape
wait_for "kitkeys exited with status 0"

# Terminals it cannot use: the refusal names the program, says what to do, and gives the
# line mode; status 1. One window 80 x 24, one dumb terminal.
refused() {
    tmux_ kill-session -t kk >/dev/null 2>&1
    tmux_ new-session -d -s kk -x 80 -y "$1" \
        "env TERM=$2 LC_ALL=C.UTF-8 '$kitkeys'; echo \"kitkeys exited with status \$?\"; sleep 600" ||
        { echo "FAIL: cannot start tmux"; exit 1; }
    wait_for "kitkeys exited with status 1"
    wait_for "$3"
    wait_for "kitkeys: for the line mode run: TW_DISPLAY=lines kitkeys"
}
refused 24 xterm-256color "kitkeys: the window is 80 x 24, 1 row missing: enlarge it to at least 80 x 25"
refused 25 dumb "kitkeys: Unable to use a dumb terminal"

echo "kitkeys in tmux: every key gave its code; two Esc ended it; a resize was redrawn;"
echo "a small and a dumb terminal were refused"
exit 0
