#!/usr/bin/env bash
# Instructions per label atlas build against FreeType rendering the same
# characters alone, counted by callgrind: a steady figure where wall and CPU
# times on a shared machine are not. Each benchmark runs one timed pass after
# its warm-up (fallback faces found, buffers allocated); only the timed pass
# is counted. The patterns end in the last parameter so that a lambda inside
# the function (whose name starts alike) cannot toggle the count off.
#   tools/bench/atlas_instructions.sh [build/default/bench/bench_ui]
set -euo pipefail
bench=${1:-build/default/bench/bench_ui}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # benchmark, function
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
    --toggle-collect="$2" "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.01 \
    >"$out/log" 2>&1
  awk -v b="$1" '$1 == b && $6 == 1 { found = 1 } END { exit !found }' "$out/log" || { echo "$1: not one pass" >&2; exit 1; }
  grep -E '^(summary|totals):' "$out/cg" | head -1 | awk '{print $2}'
}
atlas=$(count BM_LabelAtlasBuild '*timedAtlasBuild(*float)')
alone=$(count BM_FreeTypeRenderingAlone '*timedFreeTypePass(*float)')
python3 - "$atlas" "$alone" <<'PY'
import sys
atlas, alone = int(sys.argv[1]), int(sys.argv[2])
print(f"atlas build {atlas / 1e6:.1f} M instructions, FreeType alone {alone / 1e6:.1f} M: "
      f"{atlas / alone:.3f}x")
PY
