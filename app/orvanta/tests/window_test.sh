#!/usr/bin/env bash
# The desktop window under a virtual X server: `orvanta` started with a link
# draws the panorama from Gokyo Ri towards Everest (screenshot saved and
# probed for sky and terrain); in the arrival view, without widening it,
# Everest and Lhotse are labelled (probed for ink at each reported label);
# a scripted mouse session turns (drag) and zooms (wheel) the view,
# a right drag leaves it where it is, a tap on a peak's label opens its sheet, and a
# second `orvanta LINK` hands its link to the first, which moves there, and
# exits. Its local times are the viewpoint's zone's. Waits for the window's
# ready reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: window_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source_dir=$5
driver=$app
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool import python3
require_khumbu
fresh_work log stdout stderr
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
desktop_session
ready=$work/ready.json

# A settings file that cannot be read: kept aside, the defaults used, and
# the window says so in an alert, which Enter closes.
printf '{"settings.theme": 1, "settings.proj' >"$work/config/orvanta/settings.json"

common=(--app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches"
        --width 1024 --height 576)
# The eye stands 12 m above the ground: the summit post's crest 40 m east
# would otherwise fill the view.
"$app" "orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri&off=12" "${common[@]}" \
    --ready-file "$ready" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
window=$(xdotool search --sync --limit 1 --name '^Orvanta$') || fail "no window named Orvanta"
grep -q 'url received: 27.96155 86.68295 Gokyo Ri 8' "$work/log" || fail "the link was not taken"
[ -f "$work/config/orvanta/settings.json.corrupt" ] || fail "the unreadable settings were not kept"
grep -q 'could not be read' "$work/log" || fail "the unreadable settings were not reported"
shot alert
python3 "$here/probe.py" alert "$work/shots/alert.png" || fail "no alert over the panorama"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Return
alert_closed() { shot start; ! python3 "$here/probe.py" alert "$work/shots/start.png" >/dev/null; }
wait_until 30 alert_closed || fail "Enter did not close the alert"
python3 "$here/probe.py" scene "$work/shots/start.png" || fail "the start picture is wrong"

# The arrival view, as a new user gets it: Everest and Lhotse stand in it,
# labelled, without widening the view first. The report taken is the one
# after the view came to rest. The pointer comes into the window meanwhile,
# so that the drag below starts from a pointer the window already knows.
xdotool mousemove --window "$window" 512 300
for _ in $(seq 8); do
    next=$(wait_ready "$seq" 2) || break
    seq=$next
done
shot labelled
python3 "$here/probe.py" start "$work/shots/labelled.png" "$ready" || fail "the panorama is not labelled"
python3 "$here/probe.py" named "$ready" "Mount Everest" Lhotse ||
    fail "the arrival view does not label the highest summits in view"
cp "$ready" "$work/ready-start.json"
# Started from the build tree, the window knows the time zones: its local
# times are Nepal's (5 h 45 min ahead of UTC), by the system's zone rules.
python3 "$here/local_time.py" "$ready" Asia/Kathmandu || fail "the window's local time is not the viewpoint's"

# Drag to the left: the view turns; the labels move.
xdotool mousemove --window "$window" 700 300 mousedown 1 \
    mousemove --window "$window" 600 300 mousemove --window "$window" 500 305 mouseup 1
seq=$(wait_ready "$seq" 60) || fail "no ready report after the drag"
# A report of the arrival view may still come first: the one at rest counts.
for _ in $(seq 8); do
    next=$(wait_ready "$seq" 2) || break
    seq=$next
done
python3 "$here/probe.py" moved "$work/ready-start.json" "$ready" || fail "the drag did not turn the view"
cp "$ready" "$work/ready-drag.json"
# Wheel: zoom in two clicks.
xdotool mousemove --window "$window" 512 300 click 4 click 4
seq=$(wait_ready "$seq" 60) || fail "no ready report after the wheel"
python3 "$here/probe.py" moved "$work/ready-drag.json" "$ready" || fail "the wheel did not zoom"
cp "$ready" "$work/ready-wheel.json"
# Right drag: the rotation gesture. The live screen turns only a camera
# picture, so the panorama must stay where it is (a right drag is no pan).
xdotool mousemove --window "$window" 400 300 mousedown 3 \
    mousemove --window "$window" 500 300 mousemove --window "$window" 600 300 mouseup 3
seq=$(wait_ready "$seq" 60) || fail "no ready report after the right drag"
python3 "$here/probe.py" still "$work/ready-wheel.json" "$ready" || fail "the right drag panned"
shot moved

# Tap on the label of a peak: its sheet opens.
read -r name x y < <(python3 "$here/probe.py" pick "$ready") || fail "no label to tap"
echo "tapping the label of $name at $x,$y"
xdotool mousemove --window "$window" "$x" "$y" click 1
seq=$(wait_ready "$seq" 60) || fail "no ready report after the tap"
# The sheet takes a moment to slide in: look until it is there.
sheet_shown() {
    shot sheet
    python3 "$here/probe.py" sheet "$work/shots/moved.png" "$work/shots/sheet.png" >/dev/null
}
wait_until 30 sheet_shown || fail "no sheet opened for $name"

# A second start hands its link over and exits; the first flies there.
"$app" "orvanta://?lat=27.99583&lng=86.82861&name=Kala%20Patthar&off=2" "${common[@]}" \
    >"$work/second.stdout" 2>"$work/second.stderr"
[ $? -eq 0 ] || fail "the second start failed"
grep -q 'handed over' "$work/second.stdout" || fail "the second start did not hand over"
seq=$(wait_ready "$seq" 300) || fail "the first window did not become ready at the new viewpoint"
grep -q 'url received: 27.99583 86.82861 Kala Patthar 8' "$work/log" || fail "the first window did not take the link"
wait_until 30 grep -q '"viewpoint.name": "Kala Patthar"' "$work/config/orvanta/settings.json" ||
    fail "the new viewpoint was not stored as the last one"
shot second
kill -0 "$orvanta" || fail "the first window ended"

# Made smaller than its minimum (no window manager holds it here), the
# window grows back to 480 x 360 rather than let its controls overlap.
xdotool windowsize --sync "$window" 160 90 2>/dev/null
grown() {
    read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    (( width >= 480 && height >= 360 ))
}
wait_until 30 grown || fail "the window stayed at ${width}x${height}, below its minimum"
shot minimum

# The socket is private to the user.
mode=$(stat -c %a "$XDG_RUNTIME_DIR/orvanta/instance.socket")
[ "$mode" = 600 ] || fail "socket mode $mode"
echo "screenshots in $work/shots"
echo "ok"
