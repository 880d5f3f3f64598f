#!/bin/sh
# Runs a test program as the unprivileged user "nobody" when started as root:
# file permissions do not bind root, so tests of folders that cannot be
# written would only skip. As any other user the program runs as it is.
# Exits 77 (skipped) when that user cannot be taken or cannot reach the program.
# Usage: unprivileged.sh PROGRAM ARG...
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
command -v setpriv >/dev/null || { echo "skipped: setpriv is not installed"; exit 77; }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp "$@"; }
as_nobody test -x "$1" || { echo "skipped: user nobody cannot reach $1"; exit 77; }
as_nobody "$@"
