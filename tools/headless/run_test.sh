#!/usr/bin/env bash
# Runs orvanta-headless for 100 frames with a pause and checks what it
# printed, the PNG it wrote and the resource folder it names.
# Usage: run_test.sh <orvanta-headless> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/skip.sh"
driver=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
png=$work/frame.png

"$driver" --frames 100 --width 160 --height 90 --pause-at 50 --png "$png" \
    --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" -eq 77 ]; then
    cat "$work/stderr"
    skip "no graphics here"
fi

fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/stdout"
    echo "--- stderr"; cat "$work/stderr"
    exit 1
}

[ "$status" -eq 0 ] || fail "exit status $status"
count=$(grep -cx 'initialized' "$work/stdout")
[ "$count" -eq 1 ] || fail "\"initialized\" printed $count times"
pause=$(grep -nx 'app pause' "$work/stdout" | cut -d: -f1)
resume=$(grep -nx 'app resume' "$work/stdout" | cut -d: -f1)
[ -n "$pause" ] && [ -n "$resume" ] || fail "no app pause / app resume"
[ "$pause" -lt "$resume" ] || fail "app resume before app pause"
[ -d "$work/documents/userdata" ] || fail "required directory userdata not created"

[ -s "$png" ] || fail "no PNG written"
# PNG signature, then the IHDR chunk: width and height big-endian at 16 and 20.
signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || fail "not a PNG: $signature"
read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
[ "$width" -eq 160 ] && [ "$height" -eq 90 ] || fail "PNG is ${width}x${height}, not 160x90"

# A PNG that cannot be written on a full disk (a file-size limit, its
# signal ignored as a full disk has none) leaves the one there before whole,
# and the run fails. The stores exist from the run above.
old=$work/old.png
cp "$png" "$old"
# The limit is below the PNG's few hundred bytes; the output goes through a
# pipe, whose reader has no limit.
(
    trap '' XFSZ
    exec prlimit --fsize=64 -- "$driver" --frames 20 --width 160 --height 90 --png "$png" \
        --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches"
) 2>&1 | cat >"$work/stderr"
status=${PIPESTATUS[0]}
[ "$status" -ne 0 ] || fail "a PNG the disk had no room for passed for written"
grep -q "cannot write $png: File too large" "$work/stderr" || fail "the failed PNG was not reported"
cmp -s "$png" "$old" || fail "the PNG there before was changed"
leftover=$(find "$work" -maxdepth 1 -name '.frame.png.*')
[ -z "$leftover" ] || fail "left beside the PNG: $leftover"

# A PNG that replaces a private file (a picture of another size) keeps it private.
chmod 600 "$png"
"$driver" --frames 20 --width 80 --height 45 --png "$png" \
    --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr" || fail "the PNG over a private file failed"
cmp -s "$png" "$old" && fail "the private PNG was not replaced"
[ "$(stat -c %a "$png")" = 600 ] || fail "the private PNG became $(stat -c %a "$png")"

# The resource folder it uses, as the window prints its own: the build's,
# or the one given, wherever the option stands among the others.
resources=$("$driver" --print-resources) || fail "--print-resources failed"
[ -d "$resources/textures" ] || fail "--print-resources printed $resources, which holds no textures"
given=$("$driver" --frames 3 --print-resources --resources "$work") || fail "--print-resources failed"
[ "$given" = "$work" ] || fail "--print-resources printed $given, not the folder given ($work)"

# Wrong arguments are refused with exit status 2.
"$driver" --frames -3 >/dev/null 2>&1
[ $? -eq 2 ] || fail "bad --frames accepted"
echo "ok"
