#!/usr/bin/env bash
# Builds one libFuzzer harness with clang and runs it for a while:
#   bash scripts/fuzz.sh fuzz_frame_scanner [seconds]
# The seed corpus is fuzz/corpus/<name without fuzz_> when it exists; findings go to build-fuzz/findings.
set -euo pipefail
harness=${1:?usage: fuzz.sh <harness> [seconds]}
seconds=${2:-600}
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh" --fuzz
cd "$repo"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON -DPELORIN_TESTS=OFF -DPELORIN_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$harness"
work="build-fuzz/corpus-${harness#fuzz_}"
mkdir -p "$work" build-fuzz/findings
seeds=()
[[ -d "fuzz/corpus/${harness#fuzz_}" ]] && seeds+=("fuzz/corpus/${harness#fuzz_}")
"build-fuzz/bin/$harness" -max_total_time="$seconds" -artifact_prefix=build-fuzz/findings/ "$work" "${seeds[@]}"
