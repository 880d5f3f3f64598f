#!/usr/bin/env bash
# Builds every fuzz harness with clang, linked with the replay driver (no
# fuzzer, no sanitizers): what only gcc links fails here, before the fuzzers
# and the sanitizer build meet it. With WERROR ON (as CI builds) a clang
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
# Larger batches than the normal build's parse each header fewer times.
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVANTA_DEBUG_INFO=none -DORVANTA_BENCH=OFF -DORVANTA_UNITY_BATCH=24 \
  -DORVANTA_WERROR="$werror" >/dev/null
# Two processors (CTest counts them for this test), at a low priority: it
# fills the time the window tests beside it spend waiting, and gives way
# when they draw.
jobs=$(nproc)
nice -n 10 cmake --build "$build_dir" -j "$(( jobs < 2 ? jobs : 2 ))" -- fuzz_harnesses
echo "every fuzz harness builds and links with clang"
