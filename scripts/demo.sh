#!/usr/bin/env bash
# The run command. The program's document steps are not built yet, so for now this builds the
# programs it runs, makes (or brings up to date) a demo world, shows the settings the program will
# use there, starts the world's desktop and the Maker's server, prints the sample documents
# (c:\samples) to the Maker with their applications directly, as the program will (the .vx
# outputs and nbmaker.log arrive in the Maker's OutputDir), then starts the program, shows its
# main window's state (deskctl tree) and closes it with its Exit button. Meanwhile deskview shows
# the desktop as a web page: the demo prints its address (with its access token).
# Usage: scripts/demo.sh [--keep-viewer] [WORLD_DIR]
#   --keep-viewer: leave the program open and the viewer running until the program is closed
#   (from the page: its Exit button) or the script is interrupted.
#   NB_DEMO_VIEWER_PORT: the viewer's port (default: any free one).
#   WORLD_DIR, else NB_DEMO_WORLD, else build/demo-world: an existing world there is reused (the
#   missing parts added, its settings kept).
#   NB_DEMO_BUILD_DIR: use that configured build tree instead of the default preset's.
set -euo pipefail
cd "$(dirname "$0")/.."

keep_viewer=""
if [ "${1:-}" = "--keep-viewer" ]; then
  keep_viewer=1
  shift
fi
programs=(nbworld nbsettings desktopd deskctl deskview nbpostrl nbserver nbpscvrt nbprintfile nbtextapp
  nbwordapp nbquill nbqxd)
trap 'echo "demo: failed (status $?) at: $BASH_COMMAND" >&2' ERR

if [ -n "${NB_DEMO_BUILD_DIR:-}" ]; then
  build_dir=$NB_DEMO_BUILD_DIR
  echo "== building ${programs[*]} in $build_dir"
  cmake --build "$build_dir" --target "${programs[@]}"
else
  build_dir="$PWD/build/default"
  echo "== configuring (cmake --preset default)"
  cmake --preset default | tail -n 1
  echo "== building ${programs[*]}"
  cmake --build --preset default --target "${programs[@]}"
fi
bin="$build_dir/bin"

world=${1:-${NB_DEMO_WORLD:-$PWD/build/demo-world}}
mkdir -p "$world"
world=$(cd "$world" && pwd)
echo
if [ -e "$world/drives.ini" ]; then
  echo "== reusing the demo world in $world"
  "$bin/nbworld" init --upgrade "$world"
else
  echo "== making a demo world in $world"
  "$bin/nbworld" init "$world"
fi
export NB_WORLD="$world"

mkdir -p "$world/drive_c/conv/in" "$world/drive_c/conv/out"
settings="$world/drive_c/windows/nbostrel.ini"
if [ ! -e "$settings" ]; then
  cat > "$settings.tmp" <<'INI'
[Settings]
InputDir=C:\Conv\In
OutputDir=c:\conv\out
Mode=0
Period=30
INI
  mv "$settings.tmp" "$settings"
fi

echo
echo "Settings the program would use (tools/nbsettings, $settings):"
(cd "$world/drive_c" && "$bin/nbsettings")
echo
echo "The world's desktop (desktopd, stopped when this script ends):"
exec 3> >(exec "$bin/desktopd" --lifeline --auto-ok 5)
# A socket left by an earlier run may still be there: wait until the new desktop answers.
answered=""
for _ in $(seq 200); do
  if listing=$("$bin/deskctl" list 2>/dev/null); then answered=1; break; fi
  sleep 0.05
done
if [ -z "$answered" ]; then
  echo "demo: the desktop did not answer on $world/desktop/socket" >&2
  exit 1
fi
echo "  socket: $world/desktop/socket"
echo "  windows (deskctl list): $(printf '%s' "$listing" | grep -c . || true)"
# The viewer's address holds its token: it goes to a file in the desktop's private folder.
viewer_out="$world/desktop/deskview.out"
"$bin/deskview" --port "${NB_DEMO_VIEWER_PORT:-0}" >"$viewer_out" &
viewer_pid=$!
trap 'kill "$viewer_pid" 2>/dev/null || true' EXIT
viewer_url=""
for _ in $(seq 200); do
  viewer_url=$(sed -n 's/^deskview: \(http:.*\)$/\1/p' "$viewer_out")
  [ -n "$viewer_url" ] && break
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -n "$viewer_url" ]; then
  viewer_port=$(printf '%s' "$viewer_url" | sed -n 's|^http://127.0.0.1:\([0-9]*\)/.*|\1|p')
  echo "  viewer (deskview): $viewer_url"
  echo "    from another machine: ssh -L 8080:127.0.0.1:$viewer_port THIS_HOST, then open the"
  echo "    same address with 127.0.0.1:8080 in place of 127.0.0.1:$viewer_port"
else
  echo "  viewer (deskview): did not start (the demo goes on without it)"
fi
echo
bash scripts/demo_print.sh "$bin" "$world"
echo
echo "The program (c:\\nbpostrl\\nbpostrl.exe in the world), started on the world's desktop:"
(cd "$world/drive_c" && exec "$world/drive_c/nbpostrl/nbpostrl.exe") &
program_pid=$!
if ! "$bin/deskctl" wait --class ThunderRTFormDC --title "Veltrex Duvivez" --timeout 20 >/dev/null
then
  echo "demo: the program's main window did not appear" >&2
  kill "$program_pid" 2>/dev/null || true
  exit 1
fi
main_window=$("$bin/deskctl" list | awk '/class="ThunderRTFormDC" caption="Veltrex Duvivez"/ && !found { print $1; found = 1 }')
echo "  its main window (deskctl tree $main_window):"
"$bin/deskctl" tree "$main_window" | sed 's/^/    /'
status=0
if [ -n "$keep_viewer" ] && [ -n "$viewer_url" ]; then
  echo "  open $viewer_url to see and drive it; the demo goes on once it is closed"
  wait "$program_pid" || status=$?
  echo "  closed (status $status); its settings are in $settings"
else
  "$bin/deskctl" click --title "Veltrex Duvivez" --button "E&xit" >/dev/null
  wait "$program_pid" || status=$?
  echo "  closed with its Exit button (status $status); its settings are in $settings"
fi
kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true
rm -f "$viewer_out"
echo
echo "The demo world stays in $world (NB_WORLD=$world); run scripts/demo.sh again to reuse it."
