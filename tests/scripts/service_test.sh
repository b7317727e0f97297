#!/usr/bin/env bash
# The service: install_service.sh writes the unit and the start script into a scratch prefix and
# unit folder, and systemd-analyze verify accepts the unit (skipped, with a message, where
# systemd-analyze is missing); the start script brings a scratch world up (the program's main
# window appears and its automatic run begins: [Maker] Saved=1), and SIGTERM ends it with the
# Maker's options restored ([Maker] Saved=0) and the desktop gone.
# Usage: service_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$1
source_dir=$2
bin="$build_dir/bin"
scratch=$(mktemp -d /tmp/nb-service-test-XXXXXX)
start_pid=""
cleanup() {
  if [ -n "$start_pid" ]; then kill -KILL "$start_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "service_test: $*" >&2
  exit 1
}
# Polls a command (bounded: 30 s).
until_true() {
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

world="$scratch/world"
"$bin/nbworld" init "$world" >/dev/null || fail "nbworld init failed"
prefix="$scratch/prefix"
mkdir -p "$prefix/bin"
for program in desktopd deskctl; do ln -s "$(cd "$bin" && pwd)/$program" "$prefix/bin/$program"; done

# The unit.
bash "$source_dir/scripts/install_service.sh" "$world" "$prefix" --unit-dir "$scratch/units" \
  --no-enable >/dev/null || fail "install_service.sh failed"
unit="$scratch/units/nbconvert.service"
[ -f "$unit" ] || fail "no unit written"
[ -x "$prefix/bin/nbconvert-start" ] || fail "no start script installed"
grep -q "^ExecStart=\"$prefix/bin/nbconvert-start\" \"$world\" \"$prefix/bin\"$" "$unit" ||
  fail "ExecStart: $(grep ExecStart "$unit")"
for line in Restart=on-failure KillMode=mixed KillSignal=SIGTERM "User=$(id -un)"; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
if command -v systemd-analyze >/dev/null 2>&1; then
  if ! output=$(systemd-analyze verify --man=no "$unit" 2>&1); then
    fail "systemd-analyze verify: $output"
  fi
  echo "service_test: systemd-analyze verify accepts the unit"
else
  echo "service_test: systemd-analyze is not installed: the unit check is skipped"
fi

# The start script on the world: automatic mode, a pass every 5 seconds.
ini="$world/drive_c/windows/nbostrel.ini"
mkdir -p "$world/drive_c/in" "$world/drive_c/out/pass" "$world/drive_c/out/fail"
printf '[Settings]\r\nInputDir=c:\\in\r\nOutputDir=c:\\out\r\nMode=0\r\nPeriod=5\r\n' >"$ini"
saved() { grep -qx "Saved=$1"$'\r\\?' "$ini" 2>/dev/null || grep -q "^Saved=$1" "$ini" 2>/dev/null; }
"$prefix/bin/nbconvert-start" "$world" "$prefix/bin" >"$scratch/start.log" 2>&1 &
start_pid=$!
export NB_WORLD="$world"
until_true "$bin/deskctl" wait --class ThunderRTFormDC --title "Veltrex Duvivez" --timeout 0.5 \
  >/dev/null 2>&1 || fail "no main window: $(cat "$scratch/start.log")"
until_true saved 1 || fail "the automatic run did not begin: $(cat "$ini")"
kill -TERM "$start_pid"
for _ in $(seq 300); do
  kill -0 "$start_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$start_pid" 2>/dev/null && fail "the start script did not end after SIGTERM"
status=0
wait "$start_pid" || status=$?
start_pid=""
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$scratch/start.log")"
saved 0 || fail "the Maker's options were not restored: $(cat "$ini")"
until_true bash -c "! '$bin/deskctl' list >/dev/null 2>&1" || fail "the desktop still answers"
echo "service_test: passed"
