#!/usr/bin/env bash
# Replays tests/photo_session.events and checks what the photo screen left:
# the photo keeps the perspective projection although the camera stops late;
# opening the next photo while the photo screen is shown saves the first
# one's change; leaving a changed photo through the live screen saves the
# photo's own settings into its sidecar; and the user's settings come back
# on the live screen.
# Usage: photo_session_test.sh <orvanta-headless> <work dir>
set -uo pipefail
driver=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tests/replay_events.sh"
replay "$here/tests/photo_session.events" 500
photos="$work/documents/photos"
for n in 1 2; do
  [ -s "$photos/OV_$n.png.json" ] || fail "no sidecar for OV_$n.png"
done
reports=$(grep '^settings ' "$work/stdout")
[ "$(echo "$reports" | sed -n 1p | cut -d' ' -f2)" = "projection=Perspective" ] ||
  fail "the photo is not shown in perspective: $(echo "$reports" | sed -n 1p)"
[ "$(echo "$reports" | sed -n 2p)" = "settings projection=Cylindrical range=50000 minelev=300" ] ||
  fail "the user's settings did not come back: $(echo "$reports" | sed -n 2p)"
/usr/bin/python3 - "$photos/OV_1.png.json" "$photos/OV_2.png.json" <<'PY' || fail "sidecars: $(cat "$photos"/OV_*.json)"
import json, sys
first, second = (json.load(open(p)) for p in sys.argv[1:3])
assert first["visibility"]["range"] == 20000, first["visibility"]
assert second["visibility"]["range"] == 21000, second["visibility"]
PY
echo "ok: photo session"
