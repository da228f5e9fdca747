#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer preset (warnings as errors) and runs every test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/build.sh" asan
cd "$repo"
ctest --preset asan -j "$(nproc)"
