#!/bin/sh
# The build graph: building each program named runs the command that writes
# the time-zone database (ninja lists it among the program's commands), so a
# program built alone, as scripts/run builds it, finds the database.
# Usage: users_need_database.sh NINJA BUILD_DIR DATABASE PROGRAM...
ninja=$1
build=$2
database=$3
shift 3
status=0
for program in "$@"; do
    commands=$("$ninja" -C "$build" -t commands "$program") || { echo "FAIL: ninja knows no $program"; exit 1; }
    if printf '%s\n' "$commands" | grep -F "$database" | grep -qF tzdb_encoder; then
        echo "$program: builds $database first"
    else
        echo "FAIL: building $program does not build $database"
        status=1
    fi
done
exit $status
