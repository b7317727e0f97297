#!/usr/bin/env bash
# The run command. The program's document steps are not built yet, so for now this builds the
# programs it runs, makes (or brings up to date) a demo world, shows the settings the program will
# use there, starts the world's desktop and the Maker's server, prints the sample documents
# (c:\samples) to the Maker with their applications directly, as the program will (the .vx
# outputs and nbmaker.log arrive in the Maker's OutputDir), then starts the program, shows its
# main window's state (deskctl tree) and closes it with its Exit button.
# Usage: scripts/demo.sh [WORLD_DIR]
#   WORLD_DIR, else NB_DEMO_WORLD, else build/demo-world: an existing world there is reused (the
#   missing parts added, its settings kept).
#   NB_DEMO_BUILD_DIR: use that configured build tree instead of the default preset's.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=(nbworld nbsettings desktopd deskctl nbpostrl nbserver nbpscvrt nbprintfile nbtextapp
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
"$bin/deskctl" click --title "Veltrex Duvivez" --button "E&xit" >/dev/null
status=0
wait "$program_pid" || status=$?
echo "  closed with its Exit button (status $status); its settings are in $settings"
echo
echo "The demo world stays in $world (NB_WORLD=$world); run scripts/demo.sh again to reuse it."
