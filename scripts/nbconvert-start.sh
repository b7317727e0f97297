#!/usr/bin/env bash
# Runs a converter world as the service does: the world's desktop (desktopd with a lifeline, so
# that it ends with this script; OK-only boxes answered after a while, as nobody is at the desk),
# then the program with "/s" from the world's c: drive, which starts the Maker's server itself and
# runs in the mode the world's settings give (Mode=0 in [Settings] of nbostrel.ini: automatic).
# SIGTERM (or SIGINT) ends the program's session, which restores the Maker's options; the desktop
# goes after it. The exit status is the program's: not 0 after a crash, so the service restarts.
# Usage: nbconvert-start.sh WORLD_DIR [BIN_DIR]
#   BIN_DIR: where desktopd and deskctl are (default: this script's folder).
#   NBCONVERT_AUTO_OK: seconds after which an OK-only box is answered (default 10).
set -euo pipefail

if [ $# -lt 1 ] || [ ! -e "$1/drives.ini" ]; then
  echo "usage: nbconvert-start.sh WORLD_DIR [BIN_DIR] (WORLD_DIR: a world made by nbworld)" >&2
  exit 2
fi
world=$(cd "$1" && pwd)
bin=${2:-$(cd "$(dirname "$0")" && pwd)}
export NB_WORLD="$world"
unset NB_DESKTOP
program="$world/drive_c/nbpostrl/nbpostrl.exe"
[ -x "$program" ] || { echo "nbconvert-start: no program at $program" >&2; exit 2; }

exec 3> >(exec "$bin/desktopd" --lifeline --auto-ok "${NBCONVERT_AUTO_OK:-10}")
# A socket left by an earlier run may still be there: wait until the new desktop answers.
answered=""
for _ in $(seq 400); do
  if "$bin/deskctl" list >/dev/null 2>&1; then answered=1; break; fi
  sleep 0.05
done
if [ -z "$answered" ]; then
  echo "nbconvert-start: the desktop did not answer on $world/desktop/socket" >&2
  exit 1
fi

cd "$world/drive_c"
"$program" /s &
program_pid=$!
stop() { kill -TERM "$program_pid" 2>/dev/null || true; }
trap stop TERM INT

# After a crash the program asks whether to restore the Maker's options of the killed run; the
# answer is yes. The question comes before the main window.
for _ in $(seq 200); do
  kill -0 "$program_pid" 2>/dev/null || break
  if "$bin/deskctl" wait --class ThunderRTFormDC --title "Veltrex Duvivez" --timeout 0.1 \
    >/dev/null 2>&1; then
    break
  fi
  "$bin/deskctl" answer "Veltrex Duvivez" "&Yes" >/dev/null 2>&1 || true
done

# A wait broken off by the trap is taken up again until the program has really ended.
status=0
while :; do
  status=0
  wait "$program_pid" || status=$?
  kill -0 "$program_pid" 2>/dev/null || break
done
exec 3>&-
exit "$status"
