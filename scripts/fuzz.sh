#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (folder build-fuzz) and runs each from its seed corpus:
#   bash scripts/fuzz.sh [<harness>|all] [seconds] [-- <libFuzzer options>]
# e.g. bash scripts/fuzz.sh all 60 -- -jobs=1, or bash scripts/fuzz.sh fuzz_xlsx_parts 600.
# Harnesses are those of fuzz/harnesses.cmake (named with or without "fuzz_"); all by default,
# 600 seconds each. A harness reads its seeds from fuzz/corpus/<name> and keeps the inputs it
# adds in build-fuzz/work/<name>/corpus; findings go to build-fuzz/findings. The workbook
# harnesses run under memory limits well above the budget their reads are given (64 MiB): an
# input that makes the process pass them, or ask for one block past them, is a finding.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
if [[ "${1:-}" == "--" ]]; then shift; fi
extra=("$@")

cd "$repo"
mapfile -t all < <(sed -n 's/^pelorin_harness(\([a-z_0-9]*\).*/\1/p' fuzz/harnesses.cmake)
if [[ "$which" == all ]]; then
  names=("${all[@]}")
else
  names=("${which#fuzz_}")
  if [[ ! " ${all[*]} " == *" ${names[0]} "* ]]; then
    echo "fuzz.sh: no harness ${names[0]}; there are: ${all[*]}" >&2
    exit 2
  fi
fi

bash "$repo/scripts/install-deps.sh" --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON -DPELORIN_TESTS=OFF -DPELORIN_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${names[@]/#/fuzz_}"

mkdir -p build-fuzz/findings
for name in "${names[@]}"; do
  # The harness's own folder holds the inputs it adds (corpus/) and, with -jobs=N, its logs.
  work="build-fuzz/work/$name"
  mkdir -p "$work/corpus"
  echo "== fuzz_$name from fuzz/corpus/$name for ${seconds}s"
  # Every seed is kept: a stored workbook adds no edge over its deflated twin (the zip library is
  # not instrumented), yet its mutations are the ones that reach the XML.
  limits=()
  case "$name" in
    xlsx|xlsx_parts) limits=(-rss_limit_mb=1024 -malloc_limit_mb=256) ;;
  esac
  (cd "$work" && "$repo/build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" -keep_seed=1 \
     -artifact_prefix="$repo/build-fuzz/findings/" "${limits[@]}" "${extra[@]}" corpus "$repo/fuzz/corpus/$name")
done
