#!/bin/sh
# Runs a test program as the unprivileged user "nobody" when started as root:
# file permissions do not bind root, so tests of folders that cannot be
# written would only skip. As any other user the program runs as it is.
# Skips (testsupport/skip.sh) when that user cannot be taken, and on this
# machine only when it cannot reach the program.
# Usage: unprivileged.sh PROGRAM ARG...
. "$(dirname "$0")/../testsupport/skip.sh"
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
command -v setpriv >/dev/null || skip "setpriv is not installed"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp "$@"; }
# Where the checkout lies in a folder only root may enter (a home folder),
# nobody cannot run the program at all: that is the machine, not the program.
as_nobody test -x "$1" || skip_machine "user nobody cannot reach $1"
as_nobody "$@"
