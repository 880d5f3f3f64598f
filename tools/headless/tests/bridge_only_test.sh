#!/usr/bin/env bash
# The driver is a shell: it reaches the engine only through the bridge. Every
# quoted include of its sources is its own, the bridge's, the developer
# door's, a desktop library's above the bridge (the devices, the shell's
# process set-up) or the foundation's every layer may use (base); everything
# else must be a system header.
# Usage: bridge_only_test.sh <driver source folder>
set -uo pipefail
folder=$1
shopt -s nullglob
sources=("$folder"/*.cpp "$folder"/*.h)
# A wrong folder must not pass for a clean one.
[ "${#sources[@]}" -gt 0 ] || { echo "FAIL: no sources in $folder"; exit 1; }
grep -q '^#include "app/Common/bridge/MainController_Bridge.h"' "$folder/main.cpp" ||
    { echo "FAIL: main.cpp does not include the bridge"; exit 1; }
bad=$(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${sources[@]}" |
      grep -v -E '#include "(Headless[A-Za-z]*\.h|app/Common/bridge/[A-Za-z_]+\.h|app/Common/bridge/developer/[A-Za-z_]+\.h|app/(devices|shell)/[A-Za-z_]+\.h|base/[A-Za-z_]+\.h)"$')
if [ -n "$bad" ]; then
    echo "FAIL: includes past the bridge:"
    echo "$bad"
    exit 1
fi
# Angle-bracket includes of the engine's own folders are past the bridge too.
bad=$(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(core|controllers|render|ui|poi|map|data|astro|demo|gfx|os)/' "${sources[@]}")
if [ -n "$bad" ]; then
    echo "FAIL: engine headers included as system headers:"
    echo "$bad"
    exit 1
fi
echo "ok: the driver includes only the bridge"
