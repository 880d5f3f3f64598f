#!/usr/bin/env bash
# Links from outside in the window under a virtual X server: a link whose
# name is 9,000 escaped blanks (27,000 characters) given as the argument,
# and links whose names are no UTF-8 ("%FF" at the start, "%C3" and
# "%E2%82" handed over to the running window). The window stays up, takes
# each link, and the settings file it writes stays readable JSON with the
# name's bad bytes replaced; links that name a direction turn the view
# there. Waits for the window's ready reports.
# Skipped (77) without Xvfb, xdotool or the shared data.
# Usage: link_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool python3
require_khumbu
fresh_work log long.log
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
desktop_session
settings=$work/config/orvanta/settings.json
common=(--app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches"
        --width 640 --height 360)

# The stored last viewpoint's name is the one given as a JSON string
# literal; printed with any third argument.
name_stored() {
    python3 - "$settings" "$1" "${2:-}" <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        name = json.load(f).get("viewpoint.name")
except (OSError, ValueError):
    name = None
if sys.argv[3]:
    print(repr(name))
sys.exit(0 if name == json.loads(sys.argv[2]) else 1)
PY
}
# Waits until the stored name is that one, and prints it.
stored_name() { wait_until 60 name_stored "$1"; name_stored "$1" print; }

# 1. The long link as the argument: once a regular expression recursed once
# per character of the name and the window ended in SIGSEGV.
blanks=$(python3 -c 'print("%20x" * 4500)')
ready=$work/long-ready.json
"$app" "orvanta://?lat=27.96155&lng=86.68295&off=12&name=Gokyo${blanks}" "${common[@]}" \
    --ready-file "$ready" >"$work/long.log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
wait_ready 0 300 >/dev/null || fail "the window with the long link did not become ready"
grep -q 'url received: 27.96155 86.68295 Gokyo' "$work/long.log" || fail "the long link was not taken"
kill -0 "$orvanta" || fail "the window with the long link ended"
# The name is cut where the link enters: "Gokyo" and 61 times " x".
stored_name "$(python3 -c 'import json; print(json.dumps("Gokyo" + " x" * 61))')" ||
    fail "the long name was not stored cut"
kill "$orvanta"
wait "$orvanta" 2>/dev/null

# 2. A name that is no UTF-8 at a fresh start, then handed over twice.
ready=$work/ready.json
rm -f "$settings"
"$app" "orvanta://?lat=27.96155&lng=86.68295&off=12&name=%FF" "${common[@]}" \
    --ready-file "$ready" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
seq=$(wait_ready 0 300) || fail "the window with %FF did not become ready"
stored_name '"\ufffd"' || fail "%FF was not stored as U+FFFD"
longitude=86.82861
for name in '%C3' 'K%E2%82'; do
    "$app" "orvanta://?lat=27.99583&lng=$longitude&off=2&name=$name" "${common[@]}" \
        >"$work/second.stdout" 2>&1 || fail "the start with $name failed"
    grep -q 'handed over' "$work/second.stdout" || fail "the start with $name did not hand over"
    seq=$(wait_ready "$seq" 300) || fail "the window did not move for $name"
    kill -0 "$orvanta" || fail "the window ended on $name"
    longitude=86.83
done
stored_name '"K\ufffd"' || fail "K%E2%82 was not stored as K and U+FFFD"
grep -q 'terminate called\|type_error' "$work/log" && fail "the JSON writer threw"

# 3. Links that name a direction: the view looks there once the place is
# shown. From Gokyo Ri, Everest stands in the east and not in the west.
for azi in 270 90; do
    "$app" "orvanta://?lat=27.96155&lng=86.68295&off=12&name=Gokyo&azi=$azi" "${common[@]}" \
        >"$work/second.stdout" 2>&1 || fail "the start with azi=$azi failed"
    seq=$(wait_ready "$seq" 300) || fail "the window did not show the link with azi=$azi"
    python3 - "$ready" "$azi" <<'PY' || fail "the link with azi=$azi does not look there: $(cat "$ready")"
import json, sys
report, azi = json.load(open(sys.argv[1])), float(sys.argv[2])
labels = [label["name"] for label in report["labels"]]
print("azi", azi, "reported", report["azimuth"], "labels", labels)
off = abs((report["azimuth"] - azi + 180) % 360 - 180)
sys.exit(0 if off < 1 and (("Mount Everest" in labels) == (azi == 90)) else 1)
PY
    find_window
    shot "gokyo-azi-$azi"
done
echo "ok"
