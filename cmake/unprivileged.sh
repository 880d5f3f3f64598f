#!/bin/sh
# Runs a test program as the unprivileged user "nobody" when started as root:
# file permissions do not bind root, so tests of folders that cannot be
# written would only skip. As any other user the program runs as it is.
# nobody runs it from a folder of its own in /tmp, where the program is
# linked (or copied): a checkout inside a folder only root may enter (a home
# folder) would otherwise keep nobody from the program. Skips
# (testsupport/skip.sh) when that user cannot be taken.
# Usage: unprivileged.sh PROGRAM ARG...
. "$(dirname "$0")/../testsupport/skip.sh"
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
command -v setpriv >/dev/null || skip "setpriv is not installed"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp "$@"; }
program=$1
shift
folder=$(mktemp -d /tmp/orvanta-unprivileged-XXXXXX) || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
chmod 755 "$folder"
copy=$folder/$(basename "$program")
ln "$program" "$copy" 2>/dev/null || cp "$program" "$copy" || exit 1
if ! as_nobody test -x "$copy"; then
    # A program nobody may not run: a copy of its own that it may.
    rm -f "$copy"
    cp "$program" "$copy" && chmod 755 "$copy" || exit 1
fi
as_nobody test -x "$copy" || { echo "FAIL: user nobody cannot run $copy"; exit 1; }
cd "$folder" || exit 1
as_nobody "$copy" "$@"
