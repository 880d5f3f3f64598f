#!/usr/bin/env bash
# Replays tests/snapshot.events: the shutter's "camera snapshot" is answered
# by saving a photo in the documents' photos folder, and the sidecar the
# camera controller writes on the report lies beside it.
# Usage: snapshot_test.sh <orvanta-headless> <work dir>
set -uo pipefail
driver=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

"$driver" --viewpoint none --width 320 --height 180 --frames 40 \
    --events "$here/tests/snapshot.events" --png "$work/frame.png" \
    --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" -eq 77 ]; then
    echo "skipped: no graphics here"
    exit 77
fi
fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/stdout"
    echo "--- stderr"; tail -40 "$work/stderr"
    exit 1
}
[ "$status" -eq 0 ] || fail "exit status $status"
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
