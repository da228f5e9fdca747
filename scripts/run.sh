#!/usr/bin/env bash
# Installs what is missing, builds the release programs, sets up the working folder
# (default $HOME/pelorin-work) and starts Pelorin there.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
workdir=${1:-$HOME/pelorin-work}
bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/build.sh" release Pelorin Wits Tessaly
bash "$repo/scripts/setup-workdir.sh" "$workdir"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "run.sh: built and set up $workdir; Pelorin needs a desktop session (or xvfb-run bash scripts/run.sh)" >&2
  exit 1
fi
cd "$workdir"
exec "$repo/build/bin/Pelorin"
