#!/usr/bin/env bash
# The window over an application folder that holds nothing but legacy
# elevation files (written by orvanta-legacybuild from the shared data, with
# their marker): started with a link to the Alvier, it reads them as they
# are, asks for no download and draws the Rhine valley and the ridges of
# Liechtenstein (screenshot saved and probed for sky and terrain). Waits for
# the window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: legacy_window_test.sh <orvanta> <orvanta-legacybuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
legacybuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3
dem=$shared/dem/N47E009.hgt
require_data "$dem"
fresh_work log legacybuild.log
"$legacybuild" --app "$work/support" --dem "$dem" >"$work/legacybuild.log" 2>&1 ||
    fail "the legacy files could not be written"
desktop_session
ready=$work/ready.json
probe=$work/probe.json

app_dir=$work/support start_window "orvanta://?lat=47.1300&lng=9.3965&name=Alvier&off=12" 1024x576

# Ready once the terrain is drawn; a download asked for instead means the
# legacy files were not read.
asked_download() { grep -q 'more data exists for viewpoint' "$work/log"; }
drawn_or_asked() { asked_download || [ -f "$ready" ] || ! kill -0 "$orvanta" 2>/dev/null; }
wait_until 300 drawn_or_asked || fail "the panorama did not become ready"
asked_download && fail "a download was asked for beside the legacy files"
kill -0 "$orvanta" 2>/dev/null || fail "the window ended"
grep -q 'dem loading finished' "$work/log" || fail "no elevation was loaded"
find_window
away
settle
shot legacy
python3 "$here/probe.py" scene "$work/shots/legacy.png" || fail "no terrain drawn from the legacy files"
asked_download && fail "a download was asked for beside the legacy files"
[ -f "$work/support/tiles/dem/4/map.png" ] || fail "the legacy files were removed"
echo "screenshots in $work/shots"
echo "ok"
