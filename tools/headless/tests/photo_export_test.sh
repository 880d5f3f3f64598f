#!/usr/bin/env bash
# Opens a photo of ../shared/data/exif on the photo screen (EXIF orientation
# 6: stored on its side) and checks its labelled export from outside the
# engine: a JPEG of the upright photo's middle cut to the default 4:3 shape
# (standing, as the photo stands) that keeps the photo's GPS position
# (exiftool), whose picture away from the horizon line is that middle of the
# photo as ImageMagick turns it upright, not mirrored. A file that is no
# JPEG is refused. Skipped (77) without the shared data, the tools or
# graphics.
# Usage: photo_export_test.sh <orvanta-headless> <shared dir> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
driver=$1
photo=$2/data/exif/goexif/has-lens-info.jpg
work=$3
for tool in exiftool convert compare identify; do
    command -v "$tool" >/dev/null || skip "no $tool"
done
[ -f "$photo" ] || skip "no shared photo $photo"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -f "$work/stderr" ] && tail -30 "$work/stderr"
    exit 1
}
export_photo() {
    "$driver" --photo "$1" --export "$2" --frames 3000 --app-dir "$work/support" \
        --doc-dir "$work/documents" --cache-dir "$work/caches" >"$work/stdout" 2>"$work/stderr"
}

export_photo "$photo" "$work/export.jpg"
status=$?
if [ "$status" -eq 77 ]; then
    skip "no graphics here"
fi
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(identify -format %m "$work/export.jpg")" = JPEG ] || fail "the export is no JPEG"

convert "$photo" -auto-orient "$work/whole.png"
read -r uw uh < <(identify -format '%w %h' "$work/whole.png")
read -r ew eh < <(identify -format '%w %h' "$work/export.jpg")
# The upright photo stands (102 x 205), taller than 3:4: the export keeps its
# whole width and the middle 3:4 of its height (102 x 136), give or take a
# pixel of rounding.
want_h=$(( (uw * 4 + 1) / 3 ))
[ $((uw - ew)) -ge 0 ] && [ $((uw - ew)) -le 1 ] && [ $((eh - want_h)) -ge -1 ] && [ $((eh - want_h)) -le 1 ] ||
    fail "export is ${ew}x${eh}, not the 3:4 middle of the upright photo ${uw}x${uh}"
convert "$work/whole.png" -gravity center -crop "${ew}x${eh}+0+0" +repage "$work/upright.png"
convert "$work/upright.png" -flop "$work/mirrored.png"
for tag in GPSLatitude GPSLongitude; do
    want=$(exiftool -s3 -n "-$tag" "$photo")
    got=$(exiftool -s3 -n "-$tag" "$work/export.jpg")
    [ -n "$want" ] && [ "$want" = "$got" ] || fail "$tag is '$got', the photo's '$want'"
done

# Normalised RMSE of a band of the export against the same band of a reference.
rmse() {
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    compare -metric RMSE "$work/a.png" "$work/b.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/'
}
# Bands above and below the horizon line drawn across the middle.
for band in "$((ew - 2))x60+0+0" "$((ew - 2))x60+0+$((eh - 60))"; do
    right=$(rmse "$work/upright.png" "$work/export.jpg" "$band")
    wrong=$(rmse "$work/mirrored.png" "$work/export.jpg" "$band")
    python3 -c "import sys; r, w = map(float, sys.argv[1:]); sys.exit(0 if r < 0.15 and w > 3 * r else 1)" \
        "$right" "$wrong" || fail "band $band: RMSE $right against the upright photo, $wrong mirrored"
done

# A PNG named like a photo is refused, and nothing is exported.
cp "$work/upright.png" "$work/not-a-photo.jpg"
export_photo "$work/not-a-photo.jpg" "$work/refused.jpg"
[ $? -eq 1 ] || fail "a PNG was taken as a photo"
[ ! -e "$work/refused.jpg" ] || fail "a refused photo was exported"
grep -q "is no JPEG photo" "$work/stderr" || fail "no message for the refused file"
echo "ok: the photo exported upright with its position"
