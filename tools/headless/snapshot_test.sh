#!/usr/bin/env bash
# Replays tests/snapshot.events: the shutter's "camera snapshot" is answered
# by saving a photo in the documents' photos folder, and the sidecar the
# camera controller writes on the report lies beside it.
# Usage: snapshot_test.sh <orvanta-headless> <work dir>
set -uo pipefail
driver=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tests/replay_events.sh"
replay "$here/tests/snapshot.events" 40
grep -q '^camera snapshot' "$work/stdout" || fail "no camera snapshot command"
photo="$work/documents/photos/OV_1.png"
[ -s "$photo" ] || fail "no photo $photo"
[ "$(head -c 8 "$photo" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "photo is no PNG"
[ -s "$photo.json" ] || fail "no sidecar beside the photo"
python3 - "$photo.json" <<'PY' || fail "sidecar $(cat "$photo.json")"
import json, sys
sidecar = json.load(open(sys.argv[1]))
camera = sidecar["camera"]
assert camera["fovx"] > 0 and camera["zoom"] >= 1, camera
assert "vp" in sidecar and "datetime" in sidecar, sidecar
assert sidecar["visibility"]["hiddenpois"] == [], sidecar
PY
echo "ok: photo and sidecar"
