#!/usr/bin/env bash
# The run command. The conversion engine is not built yet, so for now this builds the programs it
# runs, makes (or brings up to date) a demo world, shows the settings the program would use there,
# starts the world's desktop and the Maker's server, and prints the sample documents (c:\samples)
# to the Maker with their applications directly, as the engine will: the .vx outputs and
# nbmaker.log arrive in the Maker's OutputDir.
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
echo "nbpostrl itself:"
"$bin/nbpostrl" || true
echo
echo "The demo world stays in $world (NB_WORLD=$world); run scripts/demo.sh again to reuse it."
