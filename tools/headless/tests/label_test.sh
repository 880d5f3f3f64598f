#!/usr/bin/env bash
# Renders the gokyo-ri viewpoint from the real elevation data and peak list
# of ../shared/data on a small screen and checks its peak labels from outside
# the engine (check_labels.py): anchors on their summits, no overlaps.
# Usage: label_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
# Exit 77 (skipped) without the shared data or without graphics.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
driver=$1
tilebuild=$2
data=$3/data
work=$4
here=$(dirname "$0")
if [ ! -f "$data/dem/N27E086.hgt" ] || [ ! -f "$data/peaks/himalaya_peaks.csv" ]; then
    skip "no shared elevation data"
fi
rm -rf "$work"
mkdir -p "$work"
"$tilebuild" --out "$work/content" --stores "$work/stores" --dem "$data/dem/N27E086.hgt" \
    --peaks "$data/peaks/himalaya_peaks.csv" >"$work/tilebuild.log" 2>&1 ||
    { cat "$work/tilebuild.log"; exit 1; }
# The ray march over the SRTM posts (check_sight.py), from an eye 2 m above
# the posts' ground: Everest, Lhotse, Nuptse and Cholatse clear everything
# before them, the near ground included (it rises to 5.5-5.7 degrees within
# 40 m towards Lhotse and Nuptse, which stand 7.2-7.3 degrees up); Ama
# Dablam stands behind the ridge south of Cholatse.
python3 "$here/check_sight.py" "$data/dem/N27E086.hgt" 27.96155,86.68295 \
    "$data/peaks/himalaya_peaks.csv" --visible "Mount Everest" Lhotse Nuptse Cholatse \
    --hidden "Ama Dablam" || exit 1

# 560 px wide: Cholatse stands near the right edge, and its label fits
# whole (on a narrower screen the edge would cut it, and it is left out).
"$driver" --frames 600 --width 560 --height 320 --viewpoint gokyo-ri \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    --labels "$work/labels.json" >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" -eq 77 ]; then
    skip "no graphics here"
fi
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/stderr"; exit 1; }
# Lhotse stands 1.9 degrees beside Nuptse, within one label's spacing in
# this 70 degree view: one of the two is labelled, and Nuptse ranks first,
# its visible part reaching some 900 m above the foot of its slope while
# only Lhotse's top, about 250 m by the posts, rises over the ridge 4 km
# before it.
python3 "$here/check_labels.py" "$work/labels.json" "Mount Everest" Nuptse Cholatse || exit 1

# 25 degrees centred on Lhotse, 400 px high: room for all three labels.
# (320 px high, Everest's summit stands some 120 px below the top, less than
# its long label rises with a line above it: the label would run past the
# top edge, and such a label is left out.)
"$driver" --frames 600 --width 560 --height 400 --viewpoint gokyo-ri --azimuth 89.9 --fov 25 \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    --labels "$work/lhotse.json" >"$work/lhotse.stdout" 2>"$work/lhotse.stderr" ||
    { echo "FAIL: the Lhotse view exited $?"; cat "$work/lhotse.stderr"; exit 1; }
python3 "$here/check_labels.py" "$work/lhotse.json" "Mount Everest" Lhotse Nuptse || exit 1

# A wide window as on a desktop (1280 x 720, 48 degrees, looking up 2 as
# the panorama does after a start): NAME, the viewpoint, the azimuth and the
# eye height, then the peaks that must be labelled.
wide_view() {
    local name=$1 viewpoint=$2 azimuth=$3 offset=$4
    shift 4
    "$driver" --frames 600 --width 1280 --height 720 --viewpoint "$viewpoint" \
        --azimuth "$azimuth" --altitude -2 --fov 48 --offset "$offset" \
        --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
        --labels "$work/$name.json" >"$work/$name.stdout" 2>"$work/$name.stderr" ||
        { echo "FAIL: the $name view exited $?"; cat "$work/$name.stderr"; exit 1; }
    python3 "$here/check_labels.py" "$work/$name.json" "$@"
}

# Gokyo Ri, the eye 12 m up as the link gives it: the highest summits stand
# within the usual label band of a short window; the band gives way as far
# as their labels fit and they are labelled.
wide_view wide 27.96155,86.68295 95 12 "Mount Everest" Lhotse || exit 1

# Kala Patthar, facing Everest 8 km away: Everest and Lhotse stand 17-19
# degrees up, above the window's top or in its label band as the view
# arrives; the arrival view tilts up until they stand below the band, and
# both are labelled.
wide_view kala 27.99583,86.82861 90 2 "Mount Everest" Lhotse
