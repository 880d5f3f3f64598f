#!/usr/bin/env bash
# Replays eye_control.events at Vaduz: the eye-height control held above its
# centre raises the eye (the driver prints it before, after and a while
# after the finger let go) and the picture changes with it; the hint's title
# is in the desktop's language (German here, by the locale of messages:
# LANGUAGE alone counts for nothing under C, as with gettext). Skipped (77)
# without the shared data or graphics.
# Usage: eye_control_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
driver=$(realpath "$1")
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

(cd "$work" && LC_ALL=de_DE.UTF-8 "$driver" --viewpoint vaduz --frames 1500 --events "$here/eye_control.events" \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr")
status=$?
if [ "$status" -eq 77 ]; then
    skip "no graphics here"
fi
[ "$status" -eq 0 ] || fail "exit status $status"
# The engine has the desktop's texts, as the window gives them: the hint's
# title is the German table's.
title=$(sed -n 's/^text elevation_above_ground: //p' "$work/stdout")
expected=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["elevation_above_ground"])' \
    "$here/../../../data/locales/de.json")
[ "$title" = "$expected" ] || fail "the eye hint's title is \"$title\", not \"$expected\""
mapfile -t eyes < <(sed -n 's/^eye offset //p' "$work/stdout")
[ "${#eyes[@]}" -eq 3 ] || fail "expected three eye reports, got ${#eyes[@]}"
echo "eye offsets: ${eyes[*]}"
# From the 2 m a viewpoint starts with to well above it (a second at full
# value raises it about twentyfold); let go, it stays.
python3 -c 'import sys; a, b, c = map(float, sys.argv[1:]); sys.exit(not (a == 2 and b > 20 and c == b))' \
    "${eyes[@]}" || fail "the control did not raise the eye: ${eyes[*]}"
# The nearby slope sinks as the eye rises above it.
python3 "$here/check_change.py" "$work/eye-after.png" "$work/eye-before.png" 150 250 1100 650 5000 ||
    fail "the picture did not change with the eye"
echo "ok"
