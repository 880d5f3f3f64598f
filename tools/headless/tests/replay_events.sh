# Sourced by the replay tests that need no shared data: with driver, work and
# here set, `replay EVENTS FRAMES` replays the events file from no viewpoint
# at 320x180 into an empty $work (stdout, stderr, frame.png), skips (77)
# where there are no graphics, and stops on a failed run. Defines fail.
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/stdout"
    echo "--- stderr"; tail -40 "$work/stderr"
    exit 1
}

replay() {
    rm -rf "$work"
    mkdir -p "$work"
    "$driver" --viewpoint none --width 320 --height 180 --frames "$2" \
        --events "$1" --png "$work/frame.png" \
        --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
        >"$work/stdout" 2>"$work/stderr"
    local status=$?
    if [ "$status" -eq 77 ]; then
        skip "no graphics here"
    fi
    [ "$status" -eq 0 ] || fail "exit status $status"
}
