#!/usr/bin/env bash
# The demo: Pelorin against the simulated rig (pelorin-sim) on a pseudo-terminal, in a working
# folder of its own. The folder gets Save/ and Data/ (setup-workdir.sh), a job "demo.ini" whose
# coding table (with a gamma sequence) the rig's probe is given, with 1.0 s pulses (the decoder's
# filter does not resolve 0.5 and 0.7 s), Save/path.dat naming it, the depth unit's drilling
# (demo-depth.txt), Save/depth.ini (written when missing, else its bit put on bottom at the saved
# hole depth), settings of its own (XDG_CONFIG_HOME=<folder>/.config) and a window-link folder of
# its own (XDG_RUNTIME_DIR=<folder>/.runtime)
# with SerialPorts/COM1 = the rig's line; the user's settings stay untouched. The job, path.dat
# and the demo settings are written afresh on every start. The rig stops when Pelorin ends.
#
#   demo.sh [--hold] [folder]      folder default: $HOME/pelorin-demo
#     --hold   set up and start the rig but not Pelorin; say "demo: ready" and keep the rig up
#              until stdin closes or a signal comes (for a test that runs the frame itself)
#
# Programs: $PELORIN_BIN and $PELORIN_SIM, else build/bin/Pelorin and build/tests/pelorin-sim.
# $PELORIN_DEMO_SPEED: the rig's sim seconds per wall second (default 1; tests run it faster).
# Standard output: "demo: folder <path>", "demo: line <pty>", "demo: sim pid <pid>", then
# "demo: ready" (--hold) or "demo: Pelorin pid <pid>".
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

hold=0
if [[ "${1:-}" == --hold ]]; then
  hold=1
  shift
fi
workdir=${1:-$HOME/pelorin-demo}
pelorin=${PELORIN_BIN:-$repo/build/bin/Pelorin}
simbin=${PELORIN_SIM:-$repo/build/tests/pelorin-sim}

die() { echo "demo.sh: $*" >&2; exit 1; }
[[ -x "$simbin" ]] || die "no simulated rig at $simbin (build it: bash scripts/build.sh release pelorin-sim)"
if (( ! hold )); then
  [[ -x "$pelorin" ]] || die "no Pelorin at $pelorin (build it: bash scripts/build.sh release Pelorin)"
fi

bash "$repo/scripts/setup-workdir.sh" "$workdir"
workdir=$(cd "$workdir" && pwd)

# Writes a file through a temporary one in the same folder, so a failure leaves the old one whole.
# The content comes from the function named by $2.
write_file() {
  local target=$1 tmp="$1.new.$$"
  "$2" > "$tmp" || { rm -f "$tmp"; die "cannot write $target"; }
  mv -f "$tmp" "$target"
}

# Bytes from a hex string (bash's own printf: no xxd needed).
hex_bytes() {
  local hex=$1 out="" i
  for (( i = 0; i < ${#hex}; i += 2 )); do out+="\\x${hex:i:2}"; done
  printf '%b' "$out"
}

# The job (235 bytes): the new-job coding table with gamma (50, 3 symbols) as sequence 3 and
# byte 200 (pulse width) set to 10, then the default correction settings; the rig's probe is
# given the same table (--probe-table). Rows of 32 bytes: sequences 1 and 2 empty; 3 gamma;
# 4 and 5 toolface (18) 2 symbols x 6; 6 the survey (inclination 16,
# azimuth 17, toolface, dip, temperature, battery, total gravity, total field); then roles A..E
# 4 5 6 3 0, counts 1:1, pulse 10, waits 40/40, toolface 8 +- 1, IMO/DAO/EMV 0, pump threshold
# 2000 kPa, settle 5, both switches on.
demo_job_hex() {
  printf '%s' \
    0000000000000000000000000000000000000000000000000000000000000000 \
    0000000000000000000000000000000000000000000000000000000000000000 \
    3223000000000000000000000000000000000000000000000000000000000000 \
    12c2000000000000000000000000000000000000000000000000000000000000 \
    12c2000000000000000000000000000000000000000000000000000000000000 \
    1023112312221523162217221f22202200000000000000000000000000000000 \
    04050603000001010a282808010000000000000000000000000000d007000005 \
    0000000100000001000000
}
write_job() { hex_bytes "$(demo_job_hex)"; }

# path.dat: int32 count of UTF-16 code units, then the path as UTF-16LE.
write_path_dat() {
  local units
  units=$(printf '%s' "$workdir/demo.ini" | iconv -f UTF-8 -t UTF-16LE | wc -c)
  units=$(( units / 2 ))
  hex_bytes "$(printf '%02x%02x%02x%02x' $(( units & 255 )) $(( (units >> 8) & 255 )) \
    $(( (units >> 16) & 255 )) $(( (units >> 24) & 255 )))"
  printf '%s' "$workdir/demo.ini" | iconv -f UTF-8 -t UTF-16LE
}

write_file "$workdir/demo.ini" write_job
write_file "$workdir/Save/path.dat" write_path_dat

sim_pid=""
pelorin_pid=""
simout=$(mktemp "${TMPDIR:-/tmp}/pelorin-demo-sim.XXXXXX")
stop_all() {
  trap - EXIT INT TERM
  if [[ -n "$pelorin_pid" ]] && kill -0 "$pelorin_pid" 2>/dev/null; then
    kill -TERM "$pelorin_pid" 2>/dev/null || true
    wait "$pelorin_pid" 2>/dev/null || true
  fi
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$simout"
}
trap stop_all EXIT
trap 'stop_all; exit 143' TERM
trap 'stop_all; exit 130' INT

# What the probe sends: a toolface sequence first, which decodes within a minute (the survey
# alone takes minutes at 1.0 s pulses), then gamma readings (API) between the survey and the
# other toolface sequence, so that the gamma list and curve fill while the depth dialog drills.
write_scenario() {
  printf '%s\n' '# The demo rig: pump base 10 MPa, 1 MPa pulses.' 'base 10' 'pause 10' 'seq 4 *' \
    'seq 3 48' 'seq 3 55' 'seq 3 71' 'seq 3 86' 'seq 6 *' 'seq 3 93' 'seq 3 78' 'seq 3 64' \
    'seq 5 *' 'seq 3 57' 'seq 3 52' 'seq 3 60' 'pause 10'
}
write_file "$workdir/demo-scenario.txt" write_scenario

# What the depth unit plays, one reading a second while the depth dialog acquires: drilling at
# about 0.3 m a minute (240 counts a metre, the count falling as the block goes down, 200 kN on
# the hook), and every ten minutes a connection: 20 s in the slips (100 kN), the block raised
# 10 m, then drilling again. Two hours of it; the last reading repeats.
write_depth_readings() {
  awk 'BEGIN {
    print "# count hookload: the demo drilling (pelorin-sim --depth-readings)"
    c = 10000
    for (cycle = 0; cycle < 12; ++cycle) {
      for (t = 0; t < 600; ++t) printf "%d 5000\n", c - int(t * 1.2)
      c -= 720
      for (t = 0; t < 20; ++t) printf "%d 3000\n", c
      for (t = 1; t <= 40; ++t) printf "%d 3000\n", c + t * 60
      c += 2400
    }
  }'
}
write_file "$workdir/demo-depth.txt" write_depth_readings

# The depth settings when the folder has none yet (later starts keep what Pelorin saved, re-based
# below): the hookload sensor at 0.05 kN a count less 50 kN, slips below 160 kN, kelly 10 m, hole
# and bit at 1000 m, a depth record every 0.05 m, the default gamma coefficients.
write_depth_ini() {
  hex_bytes ffffffffffffffffcdcc4c3d000048c2b81e853e0000f041000000000000204100007a4400002043000000000000
  hex_bytes 7a44cdcc4c3d000000803f0000000000000000000000000000803f0000000000000000
}
# A later start: the rig's drawworks count starts again at 10000 (block height 0), where a real
# unit would have kept its count. So that the bit stands on bottom at the saved hole depth instead
# of jumping to the old reference, the saved settings get reference depth = hole depth (bytes 44..47
# to 32..35) and block zero 0 (bytes 40..43); every other byte stays.
patch_depth_ini() {
  local tmp="$1"
  dd if="$workdir/Save/depth.ini" of="$tmp" bs=1 skip=44 seek=32 count=4 conv=notrunc status=none
  printf '\0\0\0\0' | dd of="$tmp" bs=1 seek=40 count=4 conv=notrunc status=none
}
if [[ ! -e "$workdir/Save/depth.ini" ]]; then
  write_file "$workdir/Save/depth.ini" write_depth_ini
elif (( $(stat -c %s "$workdir/Save/depth.ini") >= 48 )); then
  tmp="$workdir/Save/depth.ini.new.$$"
  cp "$workdir/Save/depth.ini" "$tmp" && patch_depth_ini "$tmp" && mv -f "$tmp" "$workdir/Save/depth.ini" \
    || { rm -f "$tmp"; die "cannot update $workdir/Save/depth.ini"; }
fi

# The rig: pulse width 10 as in the job; its first line is the slave's path.
"$simbin" --pulse-width 10 --speed "${PELORIN_DEMO_SPEED:-1}" --scenario "$workdir/demo-scenario.txt" \
  --probe-table "$workdir/demo.ini" --depth-readings "$workdir/demo-depth.txt" < /dev/null > "$simout" &
sim_pid=$!
line=""
for (( i = 0; i < 100; ++i )); do
  line=$(head -n 1 "$simout" 2>/dev/null || true)
  [[ -n "$line" && -e "$line" ]] && break
  kill -0 "$sim_pid" 2>/dev/null || die "the simulated rig ended at start"
  sleep 0.1
done
[[ -n "$line" && -e "$line" ]] || die "the simulated rig named no line"

confdir="$workdir/.config/pelorin"
mkdir -p "$confdir"
chmod 700 "$workdir/.config" "$confdir"
write_conf() { printf '[SerialPorts]\nCOM1=%s\n' "$line"; }
(umask 077; write_file "$confdir/pelorin.conf" write_conf)

echo "demo: folder $workdir"
echo "demo: line $line"
echo "demo: sim pid $sim_pid"

if (( hold )); then
  echo "demo: ready"
  # Until stdin closes (or a signal); the rig must stay up meanwhile.
  while read -r _; do :; done || true
  exit 0
fi

cd "$workdir"
# The demo's programs find each other in a link folder of their own, never a real Pelorin's Wits.
mkdir -p -m 700 "$workdir/.runtime"
XDG_CONFIG_HOME="$workdir/.config" XDG_RUNTIME_DIR="$workdir/.runtime" "$pelorin" &
pelorin_pid=$!
echo "demo: Pelorin pid $pelorin_pid"
status=0
wait "$pelorin_pid" || status=$?
pelorin_pid=""
exit "$status"
