#!/usr/bin/env bash
# The driver is a shell: it reaches the engine only through the bridge. Every
# include of its sources is its own, the bridge's or a system header.
# Usage: bridge_only_test.sh <driver source folder>
set -uo pipefail
folder=$1
bad=$(grep -Hn '^#include "' "$folder"/*.cpp "$folder"/*.h |
      grep -v -E '#include "(Headless[A-Za-z]*\.h|app/Common/bridge/[A-Za-z/_]*\.h)"')
if [ -n "$bad" ]; then
    echo "includes past the bridge:"
    echo "$bad"
    exit 1
fi
echo "ok: the driver includes only the bridge"
