#!/usr/bin/env bash
# Builds every fuzz harness with clang, linked with the replay driver (no
# fuzzer, no sanitizers): what only gcc links fails here, before the fuzzers
# and the sanitizer build meet it. Then clang reads every other translation
# unit of the tree, tools, tests and benchmarks too, with -fsyntax-only
# (tools/clangsyntax/syntax_pass.py): what clang cannot compile fails here
# and not in the sanitizer build. With WERROR ON (as CI builds) a clang
# warning in the project's own code fails it too. Exits 77 (skipped) without
# clang.
#   build_harnesses_with_clang.sh SOURCE_DIR BUILD_DIR [WERROR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/skip.sh"
source_dir=$1
build_dir=$2
werror=${3:-OFF}
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  skip "clang is not installed (scripts/packages/fuzz.txt)"
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvanta-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$source_dir}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
# Unoptimised and without debug information: linking is what is checked.
# Larger batches than the normal build's parse each header fewer times. The
# benchmarks are configured for the syntax pass (CI's build leaves them out).
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVANTA_DEBUG_INFO=none -DORVANTA_BENCH=ON -DORVANTA_UNITY_BATCH=24 \
  -DORVANTA_WERROR="$werror" >/dev/null
# Two processors (CTest counts them for this test), at a low priority: it
# fills the time the window tests beside it spend waiting, and gives way
# when they draw.
jobs=$(nproc)
jobs=$(( jobs < 2 ? jobs : 2 ))
nice -n 10 cmake --build "$build_dir" -j "$jobs" -- fuzz_harnesses
echo "every fuzz harness builds and links with clang"
# The sources the build generates (shader tables, time tables), which other
# sources include or which are translation units themselves.
mapfile -t generated < <(ninja -C "$build_dir" -t targets all |
  awk -F': ' '$2 == "CUSTOM_COMMAND" && $1 ~ /\.(c|cc|cpp|cxx|h|hpp)$/ { print $1 }')
if ((${#generated[@]})); then
  nice -n 10 cmake --build "$build_dir" -j "$jobs" -- "${generated[@]}"
fi
werror_flag=()
if [ "$werror" != ON ]; then werror_flag=(--no-werror); fi
nice -n 10 python3 "$source_dir/tools/clangsyntax/syntax_pass.py" "$build_dir" --jobs "$jobs" \
  "${werror_flag[@]}"
