#!/usr/bin/env bash
# Runs scripts/demo.sh twice on a scratch world: the first run makes the world, shows its
# settings and desktop and has the program convert the samples (a .vx each for the six it can
# convert, the originals filed, the job log's records, the default printer put back); the second
# reuses it, keeps the settings changed in between and converts them again.
# Usage: demo_test.sh BUILD_DIR   (a configured build tree; the demo builds its programs there)
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/nb-demo-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
world="$scratch/world"

fail() {
  echo "demo_test: $1" >&2
  echo "---- output of the run:" >&2
  cat "$scratch/out" >&2
  exit 1
}

run_demo() {
  local status=0
  NB_DEMO_WORLD="$world" NB_DEMO_BUILD_DIR="$build_dir" "$source_dir/scripts/demo.sh" \
    </dev/null >"$scratch/out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "demo.sh ended with status $status"
}

expect() {
  grep -q -F -- "$1" "$scratch/out" || fail "no line with '$1'"
}

run_demo
expect "making a demo world in $world"
expect "Period = 30"
expect "socket: $world/desktop/socket"
expect 'Static " Veltrex Duvivez idle"'
expect 'Button "&Start"'
expect "closed with its Exit button (status 0)"
expect "The demo world stays in $world"
[ -f "$world/drives.ini" ] || fail "no drives.ini in $world"
[ -f "$world/drive_c/windows/system32/nbmaker.drv" ] || fail "no driver file"

check_outputs() {
  local name
  for name in letter memo form layout chart ready; do
    head -c 64 "$world/drive_c/conv/out/$name.vx" 2>/dev/null | grep -q . ||
      fail "no output $name.vx"
  done
  expect "converted: 6 of 8"
  expect '  letter.txt   c:\conv\out\letter.vx      c:\conv\done\letter.txt'
  expect '  notes.xyz    none                       c:\conv\failed\notes.xyz'
  expect "Warning         There is no extension on this file name"
  [ "$(grep -c 'Status          success' "$scratch/out")" -eq 6 ] ||
    fail "the run's job log records are not six successes"
  [ -z "$(ls -A "$world/drive_c/conv/in")" ] || fail "documents were left in the Input location"
  grep -q $'^device=File Printer,nbfile,FILE:\r$' "$world/drive_c/windows/win.ini" ||
    fail "the default printer was not put back: $(cat "$world/drive_c/windows/win.ini")"
}
check_outputs

# A second run on the same world: reused, the changed settings kept, the desktop started again
# (the first run's desktop has stopped, its socket may be left behind).
sed -i 's/^Period=30/Period=45/' "$world/drive_c/windows/nbostrel.ini"
run_demo
expect "reusing the demo world in $world"
expect "Period = 45"
expect "socket: $world/desktop/socket"
check_outputs
[ "$(find "$scratch" -maxdepth 1 | wc -l)" -eq 3 ] || fail "the demo left folders beside the world"
echo "demo_test: passed"
