#!/usr/bin/env bash
# The photo browser and import in the desktop window under a virtual X
# server: a real photo of the shared sample collection, given a position in
# the Rhine valley below Liechtenstein's peaks with exiftool, is imported
# through the browser's "Import Photo" (the path field that stands in for a
# file dialog where none is installed): the JPEG keeps the source's camera and
# dates, the engine wrote its sidecar, the thumbnail is 512 x 384. The
# photo opens from the browser and is labelled (the ready report's labels
# lie on the photo, probed for ink). Saved from its export dialog (its
# choices drawn; Escape closes it, Enter saves) in 16:9, the labelled photo lies in
# the pictures folder upright (compared with the photo), 16:9, with its
# labels and the photo's place, camera, dates and direction in its EXIF
# block, and no time zone the camera did not record. A photo handed over by `orvanta-share`
# to the running window opens labelled too; a photo wider than 16:9 saves a
# 4:3 and a 16:9 picture, a standing photo a 3:4 and a 9:16 one, each its
# middle at that shape in its own pixels. Controls are clicked by the names
# the window reports (--ui-probe); screenshots are saved in <work dir>/shots.
# Skipped (77) without Xvfb, xdotool, ImageMagick, exiftool or the shared data.
# Usage: photo_test.sh <orvanta> <orvanta-tilebuild> <orvanta-share> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
share=$3
shared=$4
work=$5
source_dir=$6
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import identify exiftool python3
sample=$shared/exif/goexif/sample1.jpg
require_liechtenstein "$sample"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    # The window as it was when the test gave up.
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failed.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|error' "$work/log" | tail -40; }
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"

# The photo: a real camera JPEG with its own EXIF block, placed in the
# Saminatal valley at Steg, looking just east of north, where Kuhgrat,
# Drei Schwestern and Schönberg stand.
photo=$work/rhine.jpg
place_photo "$sample" "$photo" 47.105 9.575 3 || fail "exiftool could not write the position"
[ "$(exiftool -s3 -n -GPSLatitude "$photo")" = "47.105" ] || fail "the position did not stick"

desktop_session
# Saved pictures go to the pictures folder the user's folders name.
pictures=$work/pictures
echo "XDG_PICTURES_DIR=\"$pictures\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
pictures=$pictures/Orvanta
ready=$work/ready.json
probe=$work/probe.json

documents=$work/documents
doc_dir=$documents start_window "orvanta://?lat=47.17&lng=9.46&name=Rhine" 1024x640
seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
find_window
shot panorama

# The side menu's photos row opens the (empty) browser.
xdotool key F10
click_name "menu:Find a place"
click_name "menu:Photos"
python3 "$here/ui_probe.py" has "$probe" "photos:import" 30 || fail "no photo browser"
shot browser-empty
click_name "photos:import"
# ImGui gives the characters of a frame to the field active in it: the
# typing waits for a frame to have taken the click (click_name settles).
click_name "import:path"
xdotool type --delay 20 "$photo"
settle
shot path
click_name "import:open"
python3 "$here/ui_probe.py" has "$probe" "photo:OV_00001.jpg" 60 || fail "the imported photo is not in the browser"
settle
shot browser

photos=$documents/photos
[ -f "$photos/OV_00001.jpg" ] || fail "no photo file"
[ -f "$photos/OV_00001.jpg.json" ] || fail "the engine wrote no sidecar"
# The camera and the dates stay with the pixels, upright.
kept=$(exiftool -s3 -n -Make -Model -CreateDate -Orientation "$photos/OV_00001.jpg" | tr '\n' '|')
[ "$kept" = "NIKON CORPORATION|NIKON D2H|2003:11:23 18:07:37|1|" ] ||
    fail "the imported photo lost the source's metadata: $kept"
[ "$(identify -format '%w %h' "$photos/OV_00001.jpg")" = "500 375" ] || fail "the photo's size changed"
[ "$(identify -format '%m %w %h' "$photos/thumbnail/OV_00001.jpg")" = "JPEG 512 384" ] ||
    fail "the thumbnail is not 512 x 384"
python3 - "$photos/OV_00001.jpg.json" <<'PY' || fail "the sidecar does not hold the photo's place"
import json, sys
text = open(sys.argv[1]).read()
data = json.loads(text)
flat = json.dumps(data)
assert '47.10' in flat and '9.57' in flat, flat[:400]
# The original's lens (35 mm equivalent: 2 atan(36/70)) and the time it was
# taken (not its last change, 2005-07-02), read as the headless import reads
# them, not the defaults and the import day.
camera = data['camera']
assert abs(camera['fovx'] - 54.43) < 0.05, camera
assert data['datetime'] == '2003-11-23T18:07:37Z', data['datetime']
PY

# Waits (at most $2 s) for a ready report after $1 that lists labels; a
# report that came before the labels faded in is asked again with a key
# that does nothing (any input makes the window report again).
report_labelled() {
    local next
    next=$(wait_ready "$labels_after" 60) || return 1
    labels_after=$next
    python3 -c 'import json,sys; sys.exit(not json.load(open(sys.argv[1]))["labels"])' "$ready" && return 0
    xdotool key shift
    return 1
}
wait_labels() {
    labels_after=$1
    wait_until "$2" report_labelled && echo "$labels_after"
}

# The photo opens from the browser, labelled.
click_name "photo:OV_00001.jpg"
seq=$(wait_labels "$seq" 300) || fail "the photo did not become ready with labels"
grep -aq "app: open OV_00001.jpg" "$work/log" || fail "the browser did not open the photo"
shot photo
python3 - "$ready" <<'PY' || fail "the photo is not labelled"
import json, sys
labels = json.load(open(sys.argv[1]))['labels']
names = sorted({l['name'] for l in labels})
print('labels on the photo:', ', '.join(names))
assert names, 'no labels'
PY
python3 "$here/probe.py" labelink "$work/shots/photo.png" "$ready" || fail "no ink where the labels are reported"

# The labelled photo is saved: the export button in the bottom right corner
# (a cell of 60 pixels at the window's density of 1) opens the export
# dialog, whose choices are drawn over its panel.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 30)) $((HEIGHT - 30)) click 1
has "engine:Save" 120 || fail "no export dialog, or its buttons are not drawn"
has "engine:Share" 0 || fail "the export dialog has no share button"
settle
shot export-dialog
grep -aq "no sprite named" "$work/log" && fail "a sprite is missing: $(grep -a 'no sprite named' "$work/log" | head -3)"
# Escape closes the dialog as a click beside it does; it opens again.
xdotool keydown Escape sleep 0.08 keyup Escape
settle
gone "engine:Save" || fail "Escape did not close the export dialog"
xdotool mousemove --window "$window" $((WIDTH - 30)) $((HEIGHT - 30)) click 1
has "engine:Save" 120 || fail "the export dialog did not open again"
# The 16:9 shape: the saved picture has it, whatever the window's shape.
# Enter, held as a person presses it, saves.
click_name "engine:format_16_9"
xdotool keydown Return sleep 0.08 keyup Return
settle
picture_saved() { saved=$(find "$pictures" -name '*.jpg' 2>/dev/null | head -1); [ -n "$saved" ]; }
wait_until 60 picture_saved
[ -n "$saved" ] || fail "no labelled photo in $pictures"
settle
shot saved
# The photo screen says it was saved; the shell does not say it again.
python3 "$here/ui_probe.py" names "$probe" | grep -q '^toast:' && fail "the save is told twice"
[ "$(identify -format '%w %h' "$saved")" = "500 281" ] ||
    fail "the 16:9 export is $(identify -format '%wx%h' "$saved"), not 500x281"
# The photo's camera and dates as the camera wrote them (no time zone it
# did not record), its place and direction from its sidecar.
python3 - "$saved" <<'PY' || fail "the labelled photo lacks the photo's metadata"
import json, subprocess, sys
tags = json.loads(subprocess.run(
    ['exiftool', '-j', '-n', '-GPSLatitude', '-GPSLongitude', '-GPSImgDirection', '-Make', '-Model',
     '-CreateDate', '-DateTimeOriginal', '-OffsetTimeOriginal', '-Orientation', sys.argv[1]],
    capture_output=True, text=True, check=True).stdout)[0]
print('labelled photo:', tags)
assert abs(tags['GPSLatitude'] - 47.105) < 1e-4, tags
assert abs(tags['GPSLongitude'] - 9.575) < 1e-4, tags
assert tags['Make'] == 'NIKON CORPORATION' and tags['Model'] == 'NIKON D2H', tags
assert tags['CreateDate'] == '2003:11:23 18:07:37', tags
assert tags['DateTimeOriginal'] == '2003:11:23 18:07:37' and 'OffsetTimeOriginal' not in tags, tags
assert abs(tags['GPSImgDirection'] - 3) < 1, tags
assert tags['Orientation'] == 1, tags
PY
# Upright: the picture matches the middle 16:9 of the photo, not the photo
# turned over; the labels are there, where it differs from the photo in
# strong, small spots, and none is cut by the top edge (its two top rows
# are the photo's).
convert "$photos/OV_00001.jpg" -gravity center -crop 500x281+0+0 +repage "$work/middle.png"
upright "$saved" "$work/middle.png" 100x56 || fail "the labelled photo is upside down"
labelled=$(convert "$saved" "$work/middle.png" -compose difference -composite -colorspace gray \
    -threshold 35% -format "%[fx:mean]" info:)
python3 -c "import sys; sys.exit(not 0.002 < float(sys.argv[1]) < 0.2)" "$labelled" ||
    fail "no labels in the labelled photo ($labelled of its pixels differ from the photo)"
top=$(convert "$saved" -crop 500x2+0+0 +repage "$work/saved-top.png" &&
      convert "$work/middle.png" -crop 500x2+0+0 +repage "$work/middle-top.png" &&
      convert "$work/saved-top.png" "$work/middle-top.png" -compose difference -composite \
          -colorspace gray -threshold 35% -format "%[fx:mean]" info:)
echo "labelled photo: $labelled of its pixels labelled, $top of its top rows"
python3 -c "import sys; sys.exit(not float(sys.argv[1]) < 0.01)" "$top" ||
    fail "a label is cut by the top edge of the labelled photo ($top of the top rows differ)"
cp "$saved" "$work/shots/saved.jpg"

# Escape with nothing open over the photo leaves it, back to the browser it
# came from.
xdotool key Escape
python3 "$here/ui_probe.py" has "$probe" "photos:import" 30 || fail "Escape did not leave the photo"
shot escaped
xdotool key Escape
python3 "$here/ui_probe.py" gone "$probe" "photos:import" 30 || fail "Escape did not close the browser"

# A photo handed over from a file manager to the running window opens too,
# at its place in the Rhine valley looking east-south-east at the ridge.
hand=$work/handed.jpg
# Taken at 18:07:37 an hour east of UTC, as the camera says.
place_photo "$sample" "$hand" 47.17 9.46 110 -OffsetTimeOriginal=+01:00 ||
    fail "exiftool could not write the direction"
ORVANTA_PROGRAM=$app "$share" "$hand" >"$work/share.log" 2>&1 || fail "orvanta-share failed: $(cat "$work/share.log")"
cmp -s "$hand" "$work/data/orvanta/shared/ovshareimage.data" || fail "the shared file is not the photo's bytes"
wait_until 60 test -f "$photos/OV_00002.jpg.json"
[ -f "$photos/OV_00002.jpg.json" ] || fail "the handed-over photo was not imported"
# The link and the photo carry when it was taken, in UTC, not the day of the hand-over.
grep -aq "url args .*&date=2003-11-23T17:07:37Z" "$work/log" ||
    fail "the link does not carry the time taken: $(grep -a 'url args' "$work/log")"
python3 - "$photos/OV_00002.jpg.json" <<'PY' || fail "the handed-over photo is not dated by when it was taken"
import json, sys
data = json.load(open(sys.argv[1]))
assert data['datetime'] == '2003-11-23T17:07:37Z', data['datetime']
PY
# The live view's reports before the photo opened count no more.
wait_until 60 grep -aq "snapshot textureload .*OV_00002.jpg" "$work/log"
seq=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$ready")
# It may have been reported ready before that was read: a key that does
# nothing has the window report it again.
xdotool key shift
seq=$(wait_labels "$seq" 300) || fail "the handed-over photo did not become ready with labels"
shot handed
python3 "$here/probe.py" labelink "$work/shots/handed.png" "$ready" || fail "the handed-over photo is not labelled"

# A photo wider than 16:9 (a phone's 4608 x 1976, 2.33:1), handed over the
# same way: each choice of the export dialog cuts it to that shape in the
# photo's own pixels, its whole height and its middle kept: 4:3 is
# 2635 x 1976, 16:9 is 3513 x 1976.
wide=$work/wide.jpg
nokia=$shared/exif/ianare-exif-samples/jpg/mobile/HMD_Nokia_8.3_5G.jpg
[ -f "$nokia" ] || fail "no wide sample photo ($nokia)"
[ "$(identify -format '%w %h' "$nokia")" = "4608 1976" ] || fail "the wide sample is not 4608 x 1976"
place_photo "$nokia" "$wide" 47.17 9.46 110 || fail "exiftool could not place the wide photo"
# Hands the photo $1 over to the window, which stores it as $2, and waits
# until it is shown labelled; the screenshot is named $3.
hand_over() {
    ORVANTA_PROGRAM=$app "$share" "$1" >"$work/share-$3.log" 2>&1 ||
        fail "orvanta-share failed: $(cat "$work/share-$3.log")"
    wait_until 60 test -f "$photos/$2.json" || fail "the $3 photo was not imported"
    wait_until 60 grep -aq "snapshot textureload .*$2" "$work/log" || fail "the $3 photo did not open"
    seq=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$ready")
    # The last photo may have been reported ready as this one came: a key
    # that does nothing has the window report the new one.
    xdotool key shift
    seq=$(wait_labels "$seq" 300) || fail "the $3 photo did not become ready with labels"
    shot "$3"
}
hand_over "$wide" OV_00003.jpg wide
# Saves the photo in the shape of the dialog's toggle $1; prints the file.
newest_after() { find "$pictures" -name '*.jpg' -newer "$1" 2>/dev/null | head -1; }
has_newer() { [ -n "$(newest_after "$1")" ]; }
export_shape() {
    local mark=$work/before-$1
    touch "$mark"
    xdotool mousemove --window "$window" $((WIDTH - 30)) $((HEIGHT - 30)) click 1
    has "engine:Save" 120 || fail "no export dialog over the wide photo"
    click_name "engine:$1"
    xdotool keydown Return sleep 0.08 keyup Return
    settle
    wait_until 300 has_newer "$mark" || fail "the wide photo was not saved ($1)"
    newest_after "$mark"
}
# Saves PHOTO (handed over, named NAME) in both shapes and checks that each
# has its SIZE ("W H") and is the photo's middle at that shape, upright, not
# an enlarged part of it (compared at THUMB).
# check_shapes PHOTO NAME SHAPE1 SIZE1 SHAPE2 SIZE2 THUMB
check_shapes() {
    local photo=$1 name=$2 thumb=$7 first="" shape size saved got
    for pair in "$3|$4" "$5|$6"; do
        shape=${pair%%|*} size=${pair#*|}
        # The dialog names the shapes as a wide photo has them.
        case $shape in 4x3 | 3x4) saved=$(export_shape format_4_3) ;; *) saved=$(export_shape format_16_9) ;; esac
        cp "$saved" "$work/shots/$name-$shape.jpg"
        got=$(identify -format '%w %h' "$work/shots/$name-$shape.jpg")
        echo "$name photo: $shape export $got"
        [ "$got" = "$size" ] || fail "the $name photo's $shape export is $got, not $size"
        convert "$photo" -gravity center -crop "${size/ /x}+0+0" +repage "$work/$name-$shape-middle.png"
        upright "$work/shots/$name-$shape.jpg" "$work/$name-$shape-middle.png" "$thumb" ||
            fail "the $name photo's $shape export is not its middle"
        [ -z "$first" ] && first="$work/shots/$name-$shape.jpg"
    done
    cmp -s "$first" "$work/shots/$name-$shape.jpg" && fail "both shapes of the $name photo saved the same picture"
    return 0
}
check_shapes "$wide" wide 4x3 "2635 1976" 16x9 "3513 1976" 160x120

# A standing photo (a phone's 1836 x 2448, orientation 1; the middle 4:3 of
# the wide one, turned), handed over the same way, is saved standing in the
# landscape window: 3:4 keeps all of it, 9:16 is its middle 1377 x 2448.
standing=$work/standing.jpg
convert "$wide" -gravity center -crop 2448x1836+0+0 +repage -rotate 90 "$standing" ||
    fail "ImageMagick could not make the standing photo"
place_photo "$standing" "$standing" 47.17 9.46 110 -Orientation=1 -n ||
    fail "exiftool could not place the standing photo"
[ "$(identify -format '%w %h' "$standing")" = "1836 2448" ] || fail "the standing photo is not 1836 x 2448"
hand_over "$standing" OV_00004.jpg standing
# The dialog offers the standing shapes.
xdotool mousemove --window "$window" $((WIDTH - 30)) $((HEIGHT - 30)) click 1
has "engine:format_16_9" 120 || fail "no shapes offered for the standing photo"
settle
shot standing-dialog
xdotool keydown Escape sleep 0.08 keyup Escape
gone "engine:Save" || fail "Escape did not close the export dialog"
check_shapes "$standing" standing 3x4 "1836 2448" 9x16 "1377 2448" 90x160
echo "photo screens: ok"
