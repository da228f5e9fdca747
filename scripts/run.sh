#!/usr/bin/env bash
# Installs what is missing, builds the release programs and starts Pelorin.
#
#   run.sh [--screen] [--demo | --rig] [folder]
#     --rig    the real rig: sets up the working folder (default $HOME/pelorin-work) and starts
#              Pelorin there, on the serial port the settings name for COM1
#     --demo   the demo (scripts/demo.sh): the simulated rig on a pseudo-terminal and Pelorin
#              in a demo folder of its own (default $HOME/pelorin-demo)
#     --screen a virtual screen of its own (Xvfb, $PELORIN_SCREEN or 1600x1000) with a window
#              manager (openbox), for a machine without a desktop; installs them when missing,
#              says "run.sh: screen DISPLAY=:<n>" and stops both when Pelorin ends
#   With neither --demo nor --rig, the demo runs when the settings name no device for COM1,
#   otherwise the rig.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

mode=""
screen=0
while [[ "${1:-}" == -* ]]; do
  case "$1" in
    --demo) mode=demo ;;
    --rig) mode=rig ;;
    --screen) screen=1 ;;
    *) echo "run.sh: unknown option '$1' (--screen, --demo or --rig)" >&2; exit 2 ;;
  esac
  shift
done

# The device the user's settings name for COM1 (empty: none). Only a regular file is read: a
# FIFO there would hold awk up for ever (the programs refuse it with a message of their own).
com1_setting() {
  local conf="${XDG_CONFIG_HOME:-$HOME/.config}/pelorin/pelorin.conf"
  [[ -f "$conf" && -r "$conf" ]] || return 0
  awk -F= '
    /^[ \t]*\[/ { section = $0; gsub(/[ \t\[\]]/, "", section); next }
    section == "SerialPorts" && $1 ~ /^[ \t]*COM1[ \t]*$/ {
      value = substr($0, index($0, "=") + 1); gsub(/^[ \t"]+|[ \t"]+$/, "", value); print value; exit
    }' "$conf"
}
if [[ -z "$mode" ]]; then
  if [[ -n "$(com1_setting)" ]]; then mode=rig; else mode=demo; fi
fi

if (( screen )); then
  bash "$repo/scripts/install-deps.sh" --screen
else
  bash "$repo/scripts/install-deps.sh"
fi
bash "$repo/scripts/build.sh" release Pelorin Wits Tessaly pelorin-sim

if [[ "$mode" == demo ]]; then
  workdir=${1:-$HOME/pelorin-demo}
else
  workdir=${1:-$HOME/pelorin-work}
fi
bash "$repo/scripts/setup-workdir.sh" "$workdir"

# The virtual screen: Xvfb picks a free display number and writes it to fd 3; the window manager
# runs on it so that every window has a title bar to move it by. Both end with this script, and
# a signal to it reaches the program first. -noreset: a program that connects while the last
# client leaves is not refused by a server reset.
xvfb_pid=""
wm_pid=""
child_pid=""
stop_pid() {
  if [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
if (( screen )); then
  size=${PELORIN_SCREEN:-1600x1000}
  [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "run.sh: PELORIN_SCREEN must be WIDTHxHEIGHT, not '$size'" >&2; exit 2; }
  number_file=$(mktemp "${TMPDIR:-/tmp}/pelorin-screen.XXXXXX")
  trap 'stop_pid "$child_pid"; stop_pid "$wm_pid"; stop_pid "$xvfb_pid"; rm -f "$number_file"' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
  xvfb_pid=$!
  for (( i = 0; i < 100; ++i )); do
    [[ -s "$number_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "run.sh: the virtual screen did not start" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s "$number_file" ]] || { echo "run.sh: the virtual screen named no display" >&2; exit 1; }
  DISPLAY=":$(head -n 1 "$number_file")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  echo "run.sh: screen DISPLAY=$DISPLAY ($size, openbox)" >&2
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "run.sh: built and set up $workdir; Pelorin needs a desktop session (or bash scripts/run.sh --screen)" >&2
  exit 1
fi

# The demo or Pelorin: in place of this script, or, on the virtual screen, as its child.
start() {
  if (( ! screen )); then
    exec "$@"
  fi
  "$@" &
  child_pid=$!
  local status=0
  wait "$child_pid" || status=$?
  child_pid=""
  exit "$status"
}
if [[ "$mode" == demo ]]; then
  echo "run.sh: the demo (simulated rig) in $workdir; bash scripts/run.sh --rig for the real rig" >&2
  start bash "$repo/scripts/demo.sh" "$workdir"
fi
cd "$workdir"
start "$repo/build/bin/Pelorin"
