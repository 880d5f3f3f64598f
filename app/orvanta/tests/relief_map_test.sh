#!/usr/bin/env bash
# The Maps screen where only elevation is installed (the Khumbu has no
# vector tiles): at Gokyo Ri it shows the relief shaded from the elevation
# tiles, not an empty grid: slopes turned from the light are darker than the
# map's land colour, and the shading varies across the map. Waits for the
# window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: relief_map_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3
khumbu_session
ready=$work/ready.json
probe=$work/probe.json
open_gokyo 1024x640
settle

menu Maps
has "screen:Maps" || fail "the map screen did not open"
relief() {
    map_shot "$1" || fail "the map's tiles did not arrive"
    read -r mx my mw mh < <(python3 "$here/ui_probe.py" box "$probe" "map:view") ||
        fail "no map view"
    python3 - "$here/../../../tools/headless/tests" "$work/shots/$1.png" "$mx" "$my" "$mw" "$mh" \
        <<'PY' || fail "the map shows no relief ($1)"
import sys
sys.path.insert(0, sys.argv[1])
from check_colour import rgba_rows
path, x, y, w, h = sys.argv[2], *(int(v) for v in sys.argv[3:])
width, rows = rgba_rows(path)
# The middle of the map, away from its buttons and the bull's-eye's lines.
values = []
for row in rows[y + h // 8:y + h * 7 // 8:3]:
    for px in range(x + w // 8, x + w * 7 // 8, 3):
        r, g, b = row[4 * px:4 * px + 3]
        values.append((r + g + b) / 3)
dark = sum(v < 200 for v in values) / len(values)
mean = sum(values) / len(values)
spread = (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5
print(f'{dark:.0%} of the map darker than its land, brightness {mean:.0f} +- {spread:.0f}')
# The bare land colour is 238 with thin tile outlines; shaded mountains are
# dark on their turned-away slopes all over.
sys.exit(0 if dark > 0.2 and spread > 15 else 1)
PY
}
# Where the map opens, and zoomed out over the valleys around.
relief relief
read -r cx cy < <(centre "map:view") || fail "no map view"
xdotool mousemove --window "$window" "$cx" "$cy" click 5 click 5 click 5
relief relief-wide
kill -0 "$orvanta" || fail "the window ended"
echo "screenshots in $work/shots"
echo "ok"
