#!/usr/bin/env bash
# Runs a test program (with its arguments) in a network namespace of its own
# with loopback alone: no default route. As root only: the backend's
# database refuses root and runs as nobody, whom a user namespace lacks.
# Usage: no_default_route.sh PROGRAM [ARG...]
set -euo pipefail
source "$(dirname "$0")/../../../testsupport/skip.sh"
[ "$(id -u)" -eq 0 ] || skip_machine "a network namespace the test backend can run in needs root"
command -v ip >/dev/null || skip "ip is not installed (scripts/packages/cloud.txt)"
unshare -n true 2>/dev/null || skip_machine "no network namespaces here"
exec unshare -n sh -c 'ip link set lo up && ! ip route show default | grep -q . && exec "$@"' sh "$@"
