#!/usr/bin/env bash
# Starts each program on a virtual X server and checks that its window is shown with its title.
set -euo pipefail
bindir=$1
setup=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$setup" "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

check() {
  local program=$1 title=$2
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    cd "$1"
    "$2" & pid=$!
    for _ in $(seq 1 100); do
      if xwininfo -root -tree | grep -F -q "\"$3\""; then
        kill -TERM "$pid"; wait "$pid"; exit $?
      fi
      kill -0 "$pid" 2>/dev/null || { echo "$2 ended before showing its window" >&2; exit 1; }
      sleep 0.1
    done
    echo "no window titled $3" >&2
    xwininfo -root -tree >&2
    kill -TERM "$pid"; exit 1
  ' _ "$work/run" "$bindir/$program" "$title"
  echo "$program: window \"$title\" shown, ended with status 0"
}

check Pelorin "TarvelMWD"
check Wits "Wits"
check Tessaly "LWD数据处理"
