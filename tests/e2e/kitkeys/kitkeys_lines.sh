#!/bin/sh
# kitkeys on the lines display: keys from a pipe, one line per key on standard output.
set -u
kitkeys=${1:?usage: kitkeys_lines.sh path/to/kitkeys}
expected='Press any key to see its code.  Esc twice in a row ends kitkeys.
-59 F1
-30 Alt-A
27 Esc
49 '"'1'"'
133 '"'à'"'
27 Esc
27 Esc'
got=$(printf '\033OP\033a\033%s\303\240\033\033' 1 | TW_DISPLAY=lines "$kitkeys")
status=$?
if [ "$status" -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: status $status, output:"
    printf '%s\n' "$got"
    exit 1
fi
# Input that ends before two Esc presses is an error, not a hang.
if printf 'q' | TW_DISPLAY=lines "$kitkeys" >/dev/null 2>&1; then
    echo "FAIL: kitkeys succeeded although its input ended"
    exit 1
fi
# Command line: --version; a wrong argument is named before the usage, status 2.
version=$("$kitkeys" --version) && [ "$version" = "kitkeys version ${2:?version}" ] ||
    { echo "FAIL: --version gave '$version'"; exit 1; }
for arg in --colour extra; do
    err=$("$kitkeys" "$arg" 2>&1 >/dev/null)
    status=$?
    first=$(printf '%s\n' "$err" | head -n 1)
    case "$arg" in -*) want="kitkeys: unknown option '$arg'" ;; *) want="kitkeys: unexpected argument '$arg'" ;; esac
    if [ "$status" -ne 2 ] || [ "$first" != "$want" ] ||
        ! printf '%s\n' "$err" | sed -n 2p | grep -q '^usage: kitkeys'; then
        echo "FAIL: kitkeys $arg: status $status, stderr:"; printf '%s\n' "$err"; exit 1
    fi
done
echo "kitkeys on the lines display: codes as expected; command line as expected"
