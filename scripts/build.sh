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
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths inside this checkout count as relative, so another clone hits the same objects.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  # The sanitizer build's precompiled headers: ccache hashes the header's .gch instead of the
  # macros and times it was made with, and takes a .gch made moments before the objects using it.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
cmake --preset "$preset" "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" "${targets[@]}" -- -k 0
