#!/bin/sh
# Drives `kitdemo --library` in a private tmux server of 80 x 25: the menu bar and pull-down
# loaded from the dialog library, the order form loaded on demand for its menu item, fields
# bound to the program's data record by the default layout, and the values read back.
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -u
kitdemo=${1:?usage: kitdemo_library_tmux.sh path/to/kitdemo path/to/kitdemo.twd}
library=${2:?usage: kitdemo_library_tmux.sh path/to/kitdemo path/to/kitdemo.twd}

tmux_name=kitdemo-lib tmux_target=kd
. "$(dirname "$0")/../tmux_session.sh"
work=$(mktemp -d)
cp "$library" "$work/KITDEMO.TWD"
trap 'tmux_ kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT INT TERM

tmux_ new-session -d -s kd -x 80 -y 25 -c "$work" \
    "env TERM=xterm-256color LC_ALL=C.UTF-8 '$kitdemo' --library KITDEMO.TWD; echo \"kitdemo exited with status \$?\"; sleep 600" ||
    { echo "FAIL: cannot start tmux"; exit 1; }

wait_for " Demo   Help"
wait_for "Order form..."
wait_for "Fill in an order (the form comes from the library)"
keys Enter
wait_for "Order (library)"
wait_for "Date of the order"
keys 12252026
wait_for "12/25/2026"
wait_for "Quantity, 1 to 20,000"
keys 30000 Enter
wait_for "Field value is out of range"
keys F6 42 Enter
wait_for "Paid? Y or N"
keys y F10
wait_for "Do you want to exit this form [y/n] ?"
keys y
wait_for "Stored values"
for line in "Date: 12/25/2026" "Quantity: 42" "Paid: Y"; do
    screen | grep -F -q -- "$line" || fail "the stored values do not show: $line"
done
keys Space
wait_for "Order form..."
keys q
wait_for "kitdemo exited with status 0"
[ -e "$work/KITDEMO.tw\$" ] && fail "a lock directory was left beside the library"
cmp -s "$library" "$work/KITDEMO.TWD" || fail "the library changed"
echo "kitdemo --library in tmux: menus and the order form from the library, the record read back"
exit 0
