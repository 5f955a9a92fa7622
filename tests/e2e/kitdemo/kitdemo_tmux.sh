#!/bin/sh
# Drives kitdemo in a private tmux server of 80 x 25: the menu bar and its pull-downs, the
# order form with its fields, the choice list and the scroll region, then reads the values
# the program stored off the screen.
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
kitdemo=${1:?usage: kitdemo_tmux.sh path/to/kitdemo}

tmux_name=kitdemo tmux_target=kd
. "$(dirname "$0")/../tmux_session.sh"

tmux_ new-session -d -s kd -x 80 -y 25 \
    "env TERM=xterm-256color LC_ALL=C.UTF-8 '$kitdemo'; echo \"kitdemo exited with status \$?\"; sleep 600" ||
    { echo "FAIL: cannot start tmux"; exit 1; }

# The bar's first pull-down opens at once.
wait_for " Demo   Options   Help"
wait_for "Order form..."
# Right closes it and opens the next one; its check mark item shows its mark and flips.
keys Right
wait_for "√Sound"
screen | grep -F -q "Order form..." && fail "Right left the first pull-down open"
keys Enter
wait_for "│  Sound"
# Left goes back to the first pull-down; Enter runs the order form (the menus step aside).
keys Left
wait_for "Order form..."
keys Enter
wait_for "Date of the order"
wait_gone "Order form..."

# A date: the cursor passes the slashes of the picture; the field is full, so the cursor
# moves on to the quantity by itself.
keys 12252026
wait_for "12/25/2026"
wait_for "Quantity, 1 to 20,000"
# Too large for the range: refused with a message, then a good value with its separator.
keys 30000 Enter
wait_for "Field value is out of range"
keys F6 1234 Enter
wait_for "1,234"
wait_for "Paid? Y or N"
keys y
wait_for "Colour: press F2"
# The choice list: the third row.
keys F2
wait_for "Cursor keys scroll, <ENTER> selects"
wait_for "Yellow"
keys Down Down Enter
wait_gone "Yellow"
wait_for "Colour    Blue"
# The order lines: the fourth row, then a page down (rows 6 to 10 show) and the ninth row.
keys Tab
wait_for "Order lines: Up/Down rows"
keys Down Down Down
keys Apples Tab 12
wait_for "Apples"
keys NPage
wait_gone "Apples"
keys BTab Pears Tab 7 Tab
wait_for "Pears"
# Accept: the exit question, then the stored values.
keys F10
wait_for "Do you want to exit this form [y/n] ?"
keys y
wait_for "Stored values"
for line in "Date: 12/25/2026" "Quantity: 1234" "Paid: Y" "Colour: Blue" \
    "Row 1: Bread 2" "Row 2: Milk 1" "Row 3: Eggs 12" "Row 4: Apples 12" "Row 9: Pears 7"; do
    screen | grep -F -q -- "$line" || fail "the stored values do not show: $line"
done
# Back in the menus; the letter Q chooses Quit.
keys Space
wait_for "Order form..."
keys q
wait_for "kitdemo exited with status 0"
echo "kitdemo in tmux: menus, pull-downs, the form, the choice list and the region; the stored values read back"
exit 0
