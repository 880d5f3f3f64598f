#!/usr/bin/env bash
# A plain grey photo taken in the Rhine valley looking east-south-east at
# the Liechtenstein ridge, exported labelled from the photo screen in both
# shapes of the export dialog: 4:3 keeps the photo's 640 x 480, 16:9 is
# 640 x 360. Over plain grey every label is ink; the saved picture holds
# its labels as the window does, whole: none reaches the top edge, and
# none runs off the right edge in the upper fifth (the skyline, drawn
# lower, crosses that edge by design). A phone's photo wider than 16:9 is
# cut to each shape in its own pixels. Skipped (77) without the shared
# data, graphics, exiftool or ImageMagick.
# Usage: photo_export_shape_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/place_photo.sh"
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
for tool in convert identify exiftool python3; do
    command -v "$tool" >/dev/null || skip "no $tool"
done
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

photo=$work/grey.jpg
convert -size 640x480 xc:'#808080' "$photo" || fail "no photo made"
place_photo "$photo" "$photo" 47.17 9.46 110 || fail "exiftool could not write the position"

for format in 4:3 16:9; do
    name=${format/:/x}
    drive --photo "$photo" --export "$work/$name.jpg" --export-format "$format" --frames 3000
    size=$(identify -format '%w %h' "$work/$name.jpg")
    want="640 480"
    [ "$format" = 16:9 ] && want="640 360"
    [ "$size" = "$want" ] || fail "$format: the export is $size, not $want"
    # Ink: pixels far from the photo's grey. The labels are there, and none
    # touches the top edge or, in the upper fifth, the right edge.
    convert "$work/$name.jpg" -fuzz 16% -fill black -opaque '#808080' -fill white +opaque black \
        -colorspace gray "$work/$name-ink.png" || fail "no ink picture"
    python3 - "$work/$name-ink.png" "$format" <<'PY' || fail "$format: labels cut at the picture's edges"
import subprocess, sys
path, fmt = sys.argv[1:]
w, h = map(int, subprocess.run(['identify', '-format', '%w %h', path], capture_output=True,
                               text=True, check=True).stdout.split())
raw = subprocess.run(['convert', path, 'gray:-'], capture_output=True, check=True).stdout
ink = lambda x, y: raw[y * w + x] > 127
upper = h // 3
band = sum(ink(x, y) for y in range(upper) for x in range(w))
top = [x for x in range(w) for y in range(2) if ink(x, y)]
right = [y for y in range(h // 5) for x in range(w - 2, w) if ink(x, y)]
print(f'{fmt}: {band} ink pixels in the upper third, {len(top)} on the top edge, '
      f'{len(right)} on the right edge above the skyline')
assert band > 200, 'no labels on the picture'
assert not top and not right
PY
done
# A phone's photo wider than 16:9 (4608 x 1976): each shape is cut from it
# in its own pixels, its whole height kept, and the two pictures differ.
nokia=$shared/exif/ianare-exif-samples/jpg/mobile/HMD_Nokia_8.3_5G.jpg
[ -f "$nokia" ] || skip "no wide sample photo ($nokia)"
wide=$work/wide.jpg
place_photo "$nokia" "$wide" 47.17 9.46 110 || fail "exiftool could not place the wide photo"
for format in 4:3 16:9; do
    name=wide-${format/:/x}
    drive --photo "$wide" --export "$work/$name.jpg" --export-format "$format" --frames 3000
    size=$(identify -format '%w %h' "$work/$name.jpg")
    want="2635 1976"
    [ "$format" = 16:9 ] && want="3513 1976"
    echo "wide photo, $format: $size"
    [ "$size" = "$want" ] || fail "wide photo, $format: the export is $size, not $want"
done
cmp -s "$work/wide-4x3.jpg" "$work/wide-16x9.jpg" && fail "the wide photo's two shapes are the same picture"
echo "ok: 4:3 and 16:9 exports, labels whole; the wide photo cut to each shape"
