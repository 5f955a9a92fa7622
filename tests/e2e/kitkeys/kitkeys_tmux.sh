#!/bin/sh
# Runs kitkeys in a private tmux server, sends keys and reads their codes off the screen.
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
kitkeys=${1:?usage: kitkeys_tmux.sh path/to/kitkeys}

if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: test skipped"
    exit 77
fi

socket="twkit-kitkeys-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1' EXIT INT TERM

screen() { tmux_ capture-pane -p -t kk 2>/dev/null; }

# Waits until the screen shows the fixed string $1 (at most about 10 seconds).
wait_for() {
    tries=0
    while [ "$tries" -lt 200 ]; do
        if screen | grep -F -q -- "$1"; then return 0; fi
        tries=$((tries + 1))
        sleep 0.05
    done
    echo "FAIL: the screen never showed: $1"
    echo "---- screen ----"
    screen
    echo "----------------"
    exit 1
}

tmux_ new-session -d -s kk -x 80 -y 25 \
    "env TERM=xterm-256color LC_ALL=C.UTF-8 '$kitkeys'; echo \"kitkeys exited with status \$?\"; sleep 600" ||
    { echo "FAIL: cannot start tmux"; exit 1; }

wait_for "Esc twice in a row ends kitkeys"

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
echo "kitkeys in tmux: every key gave its code; two Esc ended it"
exit 0
