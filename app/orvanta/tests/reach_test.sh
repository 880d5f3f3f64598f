#!/usr/bin/env bash
# What the panorama, the lists and the info page reach in the desktop window,
# in the light theme, under a virtual X server: the menu is drawn light; the
# group zone of a visible peak opens the mark editor on the peak's mark; the
# feedback mail names the current viewpoint by its web and application links
# (a stand-in xdg-email on the PATH records what the mail program gets);
# "Write a review" opens the review address of the settings (a stand-in
# xdg-open records it); a photo handed over opens, and its viewpoint
# selection opens the map screen on the photo's place. Screenshots are saved
# in <work dir>/shots.
# Skipped (77) without Xvfb, xdotool, ImageMagick, exiftool or the shared data.
# Usage: reach_test.sh <orvanta> <orvanta-tilebuild> <orvanta-share> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
share=$3
shared=$4
work=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import exiftool python3
sample=$shared/exif/goexif/sample1.jpg
require_liechtenstein "$sample"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failure.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|error' "$work/log" | tail -40; }
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"

# Stand-ins for the desktop's browser and mail program: they record their
# arguments (one JSON list a line) and succeed.
mkdir -p "$work/bin"
for tool in xdg-open xdg-email; do
    cat >"$work/bin/$tool" <<EOF
#!/usr/bin/env python3
import json, sys
with open("$work/$tool.jsonl", "a") as out:
    out.write(json.dumps(sys.argv[1:]) + "\n")
EOF
    chmod +x "$work/bin/$tool"
done
export PATH=$work/bin:$PATH

desktop_session
# The light theme, and a store's review address.
cat >"$work/config/orvanta/settings.json" <<'EOF'
{"settings.theme": 0, "store.host": "store.example", "store.appid": "123456"}
EOF
ready=$work/ready.json
probe=$work/probe.json
start_window "orvanta://?lat=47.17&lng=9.46&name=Rhine" 1024x640
seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
find_window

press() {
    click_name "$1" "${2:-30}"
    away
}
# A line in the stand-in's record $1 that the Python expression $2 (over
# `args`, the argument list) accepts; wait_record waits for it.
recorded() {
    python3 - "$work/$1.jsonl" "$2" <<'PY'
import json, sys
try:
    lines = open(sys.argv[1]).read().splitlines()
except OSError:
    sys.exit(1)
sys.exit(0 if any(eval(sys.argv[2], {}, {"args": json.loads(l)}) for l in lines) else 1)
PY
}
wait_record() { wait_until 30 recorded "$1" "$2"; }
# The side menu's row $2 in its group $1 (the menu opened when closed).
menu_row() {
    settle
    has "panel:menu" 1 || { xdotool key F10; settle; }
    has "menu:$2" 2 || press "menu:$1"
    press "menu:$2"
}

# The light theme: the menu's panel is drawn light.
xdotool key F10
has "panel:menu" || fail "no side menu"
shot light-menu
box=$(python3 "$here/ui_probe.py" box "$probe" "panel:menu") || fail "no menu panel"
python3 "$here/probe.py" light "$work/shots/light-menu.png" $box || fail "the menu is not drawn light"

# Visible peaks: the group zone of the first peak opens the mark editor.
menu_row "Find a place" "Visible Peaks"
has "screen:Visible Peaks (*" 60 || fail "no visible peaks list"
has "group:*" 120 || fail "the visible peaks list no peak"
peak=$(python3 "$here/ui_probe.py" names "$probe" | sed -n 's/^group://p' | head -1)
echo "the first visible peak: $peak"
shot visible-peaks
press "group:$peak"
has "screen:Mark" || fail "the group zone opened no mark editor"
has "editor:name" || fail "the mark editor shows no name"
shot mark-editor
grep -aq "app: no mark" "$work/log" && fail "the peak's mark was not made"
press "editor:cancel"
has "screen:Visible Peaks (*" || fail "cancel did not go back to the list"
xdotool key Escape
gone "screen:Visible Peaks (*" || fail "Escape did not close the list"

# The feedback mail: both links of the current viewpoint in its body.
menu_row "Info & help" "About & feedback"
has "info:feedback" || fail "no info page"
press "info:feedback"
has "feedback:viewpoint" || fail "the feedback screen does not name the viewpoint"
shot feedback
press "account:send"
wait_record xdg-email '"--body" in args and any("https://orvanta.app/?lat=47.17000&lng=9.46000" in a and "orvanta://?lat=47.17000&lng=9.46000" in a for a in args) and args[-1] == "support@orvanta.example"' ||
    fail "the mail program did not get both links: $(cat "$work/xdg-email.jsonl" 2>/dev/null)"

# "Write a review" opens the review address of the settings.
menu_row "Info & help" "About & feedback"
press "info:review"
wait_record xdg-open 'args == ["https://store.example/app/id123456?action=write-review"]' ||
    fail "the review address was not opened: $(cat "$work/xdg-open.jsonl" 2>/dev/null)"
# The browser opens beside the window: the About page and the menu stay.
settle
has "info:review" 1 || fail "\"Write a review\" closed the About page"
xdotool key Escape
gone "info:review" || fail "Escape did not close the About page"
has "panel:menu" 5 || fail "\"Write a review\" closed the menu"
xdotool key Escape
gone "panel:menu" || fail "Escape did not close the menu"

# A photo handed over opens; its viewpoint selection opens the map on the
# photo's place.
hand=$work/handed.jpg
place_photo "$sample" "$hand" 47.17 9.46 110 || fail "exiftool could not write the place"
ORVANTA_PROGRAM=$app "$share" "$hand" >"$work/share.log" 2>&1 || fail "orvanta-share failed: $(cat "$work/share.log")"
wait_until 60 test -f "$work/documents/photos/OV_00001.jpg.json"
[ -f "$work/documents/photos/OV_00001.jpg.json" ] || fail "the handed-over photo was not imported"
# The live view's reports before the photo opened count no more: one of
# them may come after the import, and the buttons below are the photo's.
wait_until 60 grep -aq "snapshot textureload .*OV_00001.jpg" "$work/log" || fail "the handed-over photo did not open"
seq=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$ready")
# It may have been reported ready before that was read: a key that does
# nothing has the window report it again.
xdotool key shift
seq=$(wait_ready "$seq" 300) || fail "the photo did not become ready"
shot photo
# The photo's buttons (40-point buttons with 10 points of padding at this
# scale): "move" below "back" at the top left (a window this short stacks
# them), then the viewpoint selection at the bottom left, which shows while
# moving in place of the quick menu's button.
xdotool mousemove --window "$window" 30 80 click 1
settle
shot photo-moving
xdotool mousemove --window "$window" 30 610 click 1
has "map:go" 30 || fail "the viewpoint selection did not open the map"
has "screen:Find a place" 5 || fail "the map is not in its viewpoint-selection mode"
settle
shot viewpoint-selection
grep -aq "The map is not available yet" "$work/log" && fail "the old note came up"
press "map:go"
gone "map:go" || fail "the map did not close after the choice"
echo "screenshots in $work/shots"
echo "ok"
