#!/usr/bin/env bash
# Configures and builds one preset: release (build/) or asan (build-asan/); with targets after
# the preset, only those.
set -euo pipefail
preset=${1:-release}
shift || true
cd "$(dirname "$0")/.."
case "$preset" in
  release|asan) ;;
  *) echo "build.sh: unknown preset '$preset' (release or asan)" >&2; exit 2 ;;
esac
cmake --preset "$preset" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" "${targets[@]}" -- -k 0
