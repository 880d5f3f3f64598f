#!/usr/bin/env bash
# Replays tests/snapshot.events: the shutter's "camera snapshot" is answered
# by saving a photo in the documents' photos folder, the camera is told once
# it is written (its logged size is the file's), and the sidecar the camera
# controller writes on the report lies beside it.
# Usage: snapshot_test.sh <orvanta-headless> <work dir>
set -uo pipefail
driver=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tests/replay_events.sh"
ORVANTA_LOG_LEVEL=debug replay "$here/tests/snapshot.events" 40
grep -q '^camera snapshot' "$work/stdout" || fail "no camera snapshot command"
photo="$work/documents/photos/OV_1.png"
[ -s "$photo" ] || fail "no photo $photo"
[ "$(head -c 8 "$photo" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "photo is no PNG"
[ -s "$photo.json" ] || fail "no sidecar beside the photo"
# The camera is told once the photo is written: the size it logs is the
# file's (the log rounds it to a decimal unit).
logged=$(grep -o "snapshot: [0-9.]*k\?B saved to $photo" "$work/stderr" | cut -d' ' -f2) ||
    fail "the photo's size is not logged"
python3 - "$logged" "$(stat -c %s "$photo")" <<'PY' || fail "logged $logged for a photo of $(stat -c %s "$photo") bytes"
import sys
text, size = sys.argv[1], int(sys.argv[2])
value = float(text.rstrip('kB')) * (1000 if text.endswith('kB') else 1)
assert size > 0 and abs(value - size) <= max(50, size * 0.01), (text, size)
PY
python3 - "$photo.json" <<'PY' || fail "sidecar $(cat "$photo.json")"
import json, sys
sidecar = json.load(open(sys.argv[1]))
camera = sidecar["camera"]
assert camera["fovx"] > 0 and camera["zoom"] >= 1, camera
assert "vp" in sidecar and "datetime" in sidecar, sidecar
assert sidecar["visibility"]["hiddenpois"] == [], sidecar
PY
echo "ok: photo and sidecar"
