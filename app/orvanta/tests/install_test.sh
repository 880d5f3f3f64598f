#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, moved elsewhere afterwards: the
# program, its resources, texts, desktop entry (desktop-file-validate clean)
# and icon are there, and the moved program still finds its resources.
# Usage: install_test.sh <build dir> <work dir>
set -uo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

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
echo "ok"
