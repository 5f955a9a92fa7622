# Shared by the tmux end-to-end tests (POSIX sh; sourced). Before sourcing, a script sets
# tmux_name (names its private tmux server) and tmux_target (the session it starts). Gives:
# tmux_ (tmux on the private server), screen (the pane's text), fail, wait_for, wait_gone and
# keys; skips the test (exit 77) when tmux is missing; kills the server on the way out (a
# script that also removes files sets its own trap, calling tmux_ kill-server too).
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: test skipped"; exit 77; }

socket="twkit-$tmux_name-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1' EXIT INT TERM

screen() { tmux_ capture-pane -p -t "$tmux_target" 2>/dev/null; }
# Ends the test with a message and the screen; names the current case when case_name is set.
fail() {
    echo "FAIL${case_name:+ [$case_name]}: $1"
    echo "---- screen ----"
    screen
    echo "----------------"
    exit 1
}
# Waits until the screen shows the fixed string $1 (at most about 10 seconds).
wait_for() {
    tries=0
    while [ "$tries" -lt 200 ]; do
        if screen | grep -F -q -- "$1"; then return 0; fi
        tries=$((tries + 1))
        sleep 0.05
    done
    fail "the screen never showed: $1"
}
# Waits until the screen no longer shows $1.
wait_gone() {
    tries=0
    while [ "$tries" -lt 200 ]; do
        if ! screen | grep -F -q -- "$1"; then return 0; fi
        tries=$((tries + 1))
        sleep 0.05
    done
    fail "the screen still shows: $1"
}
keys() { tmux_ send-keys -t "$tmux_target" "$@"; }
