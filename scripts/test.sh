#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer preset (warnings as errors), checks that no symbol
# is defined in two of its libraries and runs every test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/build.sh" asan
cd "$repo"
bash "$repo/scripts/check_duplicate_symbols.sh" build-asan
ctest --preset asan -j "$(nproc)"
