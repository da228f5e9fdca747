#!/usr/bin/env bash
# Starts each program on a virtual X server and checks that its window is shown with its title.
set -euo pipefail
bindir=$1
setup=$2
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
bash "$setup" "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# One server for the three programs. It picks a free display itself and names it once it takes
# connections, so parallel tests never race for a display number. Without -noreset the server
# resets whenever its last client leaves, and a program that connects during the reset is refused.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 600); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$work/display" ]] || { echo "Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"

# A sanitizer build on a loaded machine can take many seconds to show its window.
check() {
  local program=$1 title=$2 pid
  (cd "$work/run" && exec "$bindir/$program") &
  pid=$!
  for _ in $(seq 1 600); do
    if xwininfo -root -tree | grep -F -q "\"$title\""; then
      kill -TERM "$pid"
      wait "$pid" || { echo "$program ended with status $?" >&2; exit 1; }
      echo "$program: window \"$title\" shown, ended with status 0"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "$bindir/$program ended before showing its window" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  echo "no window titled $title" >&2
  xwininfo -root -tree >&2
  kill -TERM "$pid"
  exit 1
}

check Pelorin "TarvelMWD"
check Wits "Wits"
check Tessaly "LWD数据处理"
