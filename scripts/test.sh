#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer preset (warnings as errors), checks that no symbol
# is defined in two of its libraries and runs every test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/build.sh" asan
cd "$repo"
bash "$repo/scripts/check_duplicate_symbols.sh" build-asan
# Twice as many tests as cores: the end-to-end tests spend most of their time waiting for the
# simulated rig, not computing.
ctest --preset asan -j "$(( $(nproc) * 2 ))"
