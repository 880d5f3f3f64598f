#!/usr/bin/env bash
# Replays tests/session.events and checks the commands the engine sent to
# the shell, in order, and the PNG. Usage: session_test.sh <orvanta-headless> <work dir>
set -uo pipefail
driver=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tests/replay_events.sh"
replay "$here/tests/session.events" 16
query='elev=0&off=2&acc=-1&src=0&gpsalt=-1&vacc=-1'
second="lat=47.20000&lng=9.58000&$query&name=x%26lat%3d0%26src%3d1"
expected=(
    "initialized"
    "viewpoint changed lat=47.13935&lng=9.52447&$query&name=Vaduz"
    "viewpoint changed $second"
    "mark edit new#"
    "viewpoint share $second"
)
# Each expected line (a prefix for the mark's generated id) after the previous one.
line=0
for want in "${expected[@]}"; do
    found=$(tail -n +"$((line + 1))" "$work/stdout" | grep -nF -m1 -- "$want" | cut -d: -f1)
    [ -n "$found" ] || fail "missing after line $line: $want"
    line=$((line + found))
done
count=$(grep -c '^viewpoint changed' "$work/stdout")
[ "$count" -eq 2 ] || fail "viewpoint changed $count times"
grep -qF 'lat=0&src=1' "$work/stdout" && fail "a name added keys to a query"

signature=$(od -An -tx1 -N24 "$work/frame.png" | tr -d ' \n')
[ "${signature:0:16}" = "89504e470d0a1a0a" ] || fail "not a PNG"
[ "${signature:32:8}" = "00000140" ] || fail "PNG width is not 320: ${signature:32:8}"
echo "ok: session replayed"
