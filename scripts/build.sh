#!/usr/bin/env bash
# Configures and builds one preset: release (build/) or asan (build-asan/).
set -euo pipefail
preset=${1:-release}
cd "$(dirname "$0")/.."
case "$preset" in
  release|asan) ;;
  *) echo "build.sh: unknown preset '$preset' (release or asan)" >&2; exit 2 ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -- -k 0
