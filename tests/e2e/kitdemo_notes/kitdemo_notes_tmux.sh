#!/bin/sh
# Drives kitdemo's order form in a private tmux server of 80 x 25: types a paragraph of short
# lines into the notes field, reflows it with F4, fills the one-line customer field past its
# window, accepts, and reads the stored text off the screen.
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
kitdemo=${1:?usage: kitdemo_notes_tmux.sh path/to/kitdemo}

tmux_name=kitnotes tmux_target=kd
. "$(dirname "$0")/../tmux_session.sh"

tmux_ new-session -d -s kd -x 80 -y 25 \
    "env TERM=xterm-256color LC_ALL=C.UTF-8 '$kitdemo'; echo \"kitdemo exited with status \$?\"; sleep 600" ||
    { echo "FAIL: cannot start tmux"; exit 1; }

wait_for "Order form..."
keys Enter
wait_for "Date of the order"
# Shift-Tab from the first field wraps around to the notes, the last field.
keys BTab
wait_for "Notes: words wrap"
# Three short lines, Enter between them; F4 on the first line fills it with whole words.
keys "one two" Enter "three four" Enter "five six"
wait_for "five six"
keys Up Up F4
wait_for "one two three four five six"
screen | grep -F -q "three four  " && fail "F4 left the second line in place"
# A word that does not fit wraps whole to the next line.
keys End " seven eight"
wait_for "seven"
screen | grep -F -q "one two three four five six seven" && fail "the line passed its width"
# The customer field: 30 characters in a window of 20, the origin following the cursor.
keys BTab
wait_for "Customer: one line"
keys "Ada Lovelace of Ockham Park"
wait_for "Customer  lace of Ockham Park"
keys F10
wait_for "Do you want to exit this form [y/n] ?"
keys y
wait_for "Stored values"
for line in "Customer: Ada Lovelace of Ockham Park" \
    "Notes: one two three four five six seven eight"; do
    screen | grep -F -q -- "$line" || fail "the stored values do not show: $line"
done
keys Space
wait_for "Order form..."
keys q
wait_for "kitdemo exited with status 0"
echo "kitdemo in tmux: notes typed, reflowed with F4 and wrapped; the one-line field; the stored text read back"
exit 0
