#!/usr/bin/env bash
# deskview's browser test: a scratch world with its own desktop and the program, deskview on a
# free port, and deskview_browser_test.mjs driving the system's chromium through playwright-core
# (installed with npm into the build tree on first use).
# Usage: deskview_browser_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bin="$build_dir/bin"

fail() {
  echo "deskview_browser_test: $1" >&2
  exit 1
}

[ -x /usr/bin/chromium ] || fail "no /usr/bin/chromium (scripts/test.sh installs it)"
modules="$build_dir/deskview-browser"
mkdir -p "$modules"
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" ||
  [ ! -d "$modules/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error) || fail "npm ci failed"
fi

scratch=$(mktemp -d /tmp/nb-deskview-test-XXXXXX)
program_pid=""
viewer_pid=""
# Ends a process: SIGTERM, then SIGKILL when it has not gone within five seconds (a program held
# in a message box by a failed check).
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  [ -n "$viewer_pid" ] && stop "$viewer_pid"
  [ -n "$program_pid" ] && stop "$program_pid"
  exec 3>&- 2>/dev/null || true  # the desktop's lifeline: it stops
  rm -rf "$scratch"
}
trap cleanup EXIT

world="$scratch/world"
"$bin/nbworld" init "$world" >/dev/null
export NB_WORLD="$world"
exec 3> >(exec "$bin/desktopd" --lifeline 2>"$scratch/desktopd.log")
for _ in $(seq 200); do
  "$bin/deskctl" list >/dev/null 2>&1 && break
  sleep 0.05
done
"$bin/deskctl" list >/dev/null || fail "the desktop did not answer"

(cd "$world/drive_c" && exec "$world/drive_c/nbpostrl/nbpostrl.exe") &
program_pid=$!
"$bin/deskctl" wait --class ThunderRTFormDC --title "Veltrex Duvivez" --timeout 20 >/dev/null ||
  fail "the program's main window did not appear"

"$bin/deskview" --port 0 >"$scratch/deskview.out" 2>"$scratch/deskview.err" &
viewer_pid=$!
url=""
for _ in $(seq 200); do
  url=$(sed -n 's/^deskview: \(http:.*\)$/\1/p' "$scratch/deskview.out")
  [ -n "$url" ] && break
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$url" ] || fail "deskview printed no address: $(cat "$scratch/deskview.err")"

artefacts="$build_dir/test-artefacts/deskview"
mkdir -p "$artefacts"
DESKVIEW_URL="$url" DESKCTL="$bin/deskctl" ARTEFACTS="$artefacts" \
  DESKVIEW_MODULES="$modules" node "$here/deskview_browser_test.mjs" ||
  fail "the browser test failed (deskview said: $(cat "$scratch/deskview.err"))"
kill -0 "$viewer_pid" 2>/dev/null || fail "deskview ended during the test"
echo "deskview_browser_test: passed; screenshot in $artefacts"
