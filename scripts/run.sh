#!/usr/bin/env bash
# Installs what is missing, builds the release programs and starts Pelorin.
#
#   run.sh [--demo | --rig] [folder]
#     --rig    the real rig: sets up the working folder (default $HOME/pelorin-work) and starts
#              Pelorin there, on the serial port the settings name for COM1
#     --demo   the demo (scripts/demo.sh): the simulated rig on a pseudo-terminal and Pelorin
#              in a demo folder of its own (default $HOME/pelorin-demo)
#   With neither, the demo runs when the settings name no device for COM1, otherwise the rig.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

mode=""
case "${1:-}" in
  --demo) mode=demo; shift ;;
  --rig) mode=rig; shift ;;
  -*) echo "run.sh: unknown option '$1' (--demo or --rig)" >&2; exit 2 ;;
esac

# The device the user's settings name for COM1 (empty: none).
com1_setting() {
  local conf="${XDG_CONFIG_HOME:-$HOME/.config}/pelorin/pelorin.conf"
  [[ -r "$conf" ]] || return 0
  awk -F= '
    /^[ \t]*\[/ { section = $0; gsub(/[ \t\[\]]/, "", section); next }
    section == "SerialPorts" && $1 ~ /^[ \t]*COM1[ \t]*$/ {
      value = substr($0, index($0, "=") + 1); gsub(/^[ \t"]+|[ \t"]+$/, "", value); print value; exit
    }' "$conf"
}
if [[ -z "$mode" ]]; then
  if [[ -n "$(com1_setting)" ]]; then mode=rig; else mode=demo; fi
fi

bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/build.sh" release Pelorin Wits Tessaly pelorin-sim

if [[ "$mode" == demo ]]; then
  workdir=${1:-$HOME/pelorin-demo}
else
  workdir=${1:-$HOME/pelorin-work}
fi
bash "$repo/scripts/setup-workdir.sh" "$workdir"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "run.sh: built and set up $workdir; Pelorin needs a desktop session (or xvfb-run bash scripts/run.sh)" >&2
  exit 1
fi
if [[ "$mode" == demo ]]; then
  echo "run.sh: the demo (simulated rig) in $workdir; bash scripts/run.sh --rig for the real rig" >&2
  exec bash "$repo/scripts/demo.sh" "$workdir"
fi
cd "$workdir"
exec "$repo/build/bin/Pelorin"
