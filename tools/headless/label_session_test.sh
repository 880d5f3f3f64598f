#!/usr/bin/env bash
# Builds the local stores of Vaduz from the shared elevation data and peak
# list, replays tests/label_session.events on the labelled panorama and
# checks that the link moved the screen to its viewpoint and that the tap on
# a label selected that peak: the mark and the share that follow name it. Skipped (77) without the shared data or graphics.
# Usage: label_session_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/vaduz_stores.sh
source "$here/tests/vaduz_stores.sh"

ORVANTA_LOG_LEVEL=info drive --viewpoint vaduz --frames 3000 \
    --events "$here/tests/label_session.events" --png "$work/frame.png"
grep -q '^viewpoint changed lat=47.14500&lng=9.52000&.*name=Schaan%20Road' "$work/stdout" ||
    fail "the link did not move to the second viewpoint"
tap=$(grep -o 'headless: tap at [0-9]*,[0-9]*' "$work/stderr" | head -1 | grep -o '[0-9]*,[0-9]*')
[ -n "$tap" ] || fail "the label was not on the screen"
# The final picture still shows the label where it was tapped.
python3 "$here/tests/check_ink.py" "$work/frame.png" "${tap%,*}" "${tap#*,}" 40 20 ||
    fail "no label drawn at $tap in the picture"
grep -q '^mark edit ' "$work/stdout" || fail "no mark edit after the tap"
# The GPX document of the share spans several lines after the command word.
sed -n '/^share gpx /,/<\/gpx>/p' "$work/stdout" | grep -qF '<name>Falknis</name>' ||
    fail "the shared point is not the tapped peak"
echo "ok: a tap on its label selected the peak"
