#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, moved elsewhere afterwards: the
# program, its resources, texts, desktop entry (desktop-file-validate clean)
# and icon are there, and the moved program still finds its resources (the
# map style among them when the build had the shared data to take it from);
# the content-server tools are installed beside it. The time-zone database
# lies among the resources, of the build tree as of the installed tree.
# Usage: install_test.sh <build dir> <work dir> [<shared data dir>]
set -uo pipefail
build=$1
work=$2
data=${3:-}
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
# For its scaled waits.
source "$(dirname "$0")/desktop_session.sh"

cmake --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -5 "$work/install.log")"
mv "$work/first" "$work/moved"
prefix=$work/moved
[ -x "$prefix/bin/orvanta" ] || fail "no bin/orvanta"
[ -f "$prefix/share/orvanta/locales/en.json" ] || fail "no texts"
ls "$prefix"/share/orvanta/textures/textureatlas*.png >/dev/null 2>&1 || fail "no sprite atlases"
[ -f "$prefix/share/icons/hicolor/scalable/apps/orvanta.svg" ] || fail "no icon"
entry=$prefix/share/applications/orvanta.desktop
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'MimeType=x-scheme-handler/orvanta;' "$entry" || fail "the entry does not handle orvanta links"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
found=$("$prefix/bin/orvanta" --print-resources) || fail "the installed program does not run"
[ "$found" = "$prefix/share/orvanta" ] || fail "the moved program looks for resources in $found"
[ -s "$found/timezone16/timezone16.bin" ] || fail "no time-zone database in the installed resources"
# The program run from the build tree finds the build's time zones too.
built=$("$build/app/orvanta/orvanta" --print-resources) || fail "the built program does not run"
[ -s "$built/timezone16/timezone16.bin" ] || fail "no time-zone database in $built, where the built program looks"
if [ -n "$data" ] && [ -f "$data/style/positron/style.json" ]; then
    # The style the program loads at graphics start, relative to its resources.
    style=$found/mapstyle/positron.json
    [ -f "$style" ] || fail "no map style in the installed resources"
    python3 -c 'import json, sys
s = json.load(open(sys.argv[1]))
assert s["version"] == 8 and any(l["type"] in ("fill", "line") for l in s["layers"])' "$style" ||
        fail "the installed map style is not a version-8 style with fill or line layers"
    [ -f "$found/mapstyle/positron-LICENSE.md" ] || fail "the map style's licence is not installed"
fi
# A person's own content server: the builder, its checker and nginx's configuration.
[ -x "$prefix/bin/orvanta-tilebuild" ] || fail "no bin/orvanta-tilebuild"
"$prefix/bin/orvanta-tilebuild" --help >/dev/null 2>&1 || fail "the installed orvanta-tilebuild does not run"
[ -x "$prefix/share/orvanta/content-server/check_content_tree.py" ] || fail "no content-tree checker"
[ -f "$prefix/share/orvanta/content-server/content-nginx.conf" ] || fail "no nginx configuration"
# The README's commands for it, with the shared data's own file names: the
# installed builder's tree passes the installed checker, and nginx serves it
# with the installed configuration moved to another port by the README's
# sed line.
if [ -n "$data" ] && [ -f "$data/dem/N47E009.hgt" ] && [ -x /usr/sbin/nginx ] &&
   command -v osmium >/dev/null && command -v zstd >/dev/null && command -v curl >/dev/null; then
    server=$work/orvanta-server
    mkdir -p "$server"
    "$prefix/bin/orvanta-tilebuild" --out "$server/content" \
        --dem "$data/dem/N47E009.hgt" \
        --peaks "$data/peaks/liechtenstein_peaks_osm_2013-08-03.csv" \
        --osm "$data/osm/liechtenstein-2013-08-03.osm.pbf" \
        --vector-tiles "$data/vector-tiles/liechtenstein-omt/tiles" >"$work/tilebuild.log" 2>&1 ||
        fail "the README's tree could not be built: $(tail -5 "$work/tilebuild.log")"
    checked=$(python3 "$prefix/share/orvanta/content-server/check_content_tree.py" "$server/content" \
        --expect Amenity)
    [ "$(tail -1 <<<"$checked")" = ok ] || fail "the README's tree: $(grep FAULT <<<"$checked" | head -5)"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    sed "s/127\.0\.0\.1:8089/127.0.0.1:$port/" \
        "$prefix/share/orvanta/content-server/content-nginx.conf" >"$server/nginx.conf"
    /usr/sbin/nginx -p "$server" -c "$server/nginx.conf" -e content-nginx.error.log ||
        fail "nginx did not serve the README's tree"
    trap '/usr/sbin/nginx -p "$server" -c "$server/nginx.conf" -e content-nginx.error.log -s stop' EXIT
    wait_until 30 curl -sf -o /dev/null "http://127.0.0.1:$port/status.json"
    status=$(curl -s "http://127.0.0.1:$port/status.json")
    # Ready, with the region of the Liechtenstein data (N47E009: 9 to 10 E, 47 to 48 N).
    python3 -c 'import json, sys
s = json.loads(sys.argv[1])
ok = s["cdn"]["status"] == "ready" and any(w <= 9.52 <= e and so <= 47.14 <= n for w, so, e, n in s["areas"])
sys.exit(0 if ok else 1)' "$status" 2>/dev/null || fail "status.json answered \"$status\""
    bytes=$(curl -s -r 0-255 "http://127.0.0.1:$port/app/earth/xdem/v11/6_33_22.ovtiles" | wc -c)
    [ "$bytes" = 256 ] || fail "the first range of an archive gave $bytes bytes"
    # nginx writes the request's line once its last byte went out, which may
    # be after curl has it all.
    wait_until 30 grep -q '"bytes=0-255" 206' "$server/content-nginx.access.log" ||
        fail "no range in the access log"
fi
echo "ok"
