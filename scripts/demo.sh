#!/usr/bin/env bash
# The run command. The conversion engine is not built yet, so for now this builds what exists,
# makes a demo world in a scratch folder, shows the settings the program would use there, and
# starts the world's desktop.
# Usage: scripts/demo.sh [WORLD_DIR]   (default: a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null

world=${1:-$(mktemp -d /tmp/nb-demo-XXXXXX)}
bin="$PWD/build/default/bin"
"$bin/nbworld" init "$world"
export NB_WORLD="$world"

mkdir -p "$world/drive_c/conv/in" "$world/drive_c/conv/out"
cat > "$world/drive_c/windows/nbostrel.ini" <<'INI'
[Settings]
InputDir=C:\Conv\In
OutputDir=c:\conv\out
Mode=0
Period=30
INI

# The Maker's driver file (version 2.1) until the Maker stand-in installs its own.
"$bin/nbverres" "$world/drive_c/windows/system32/nbmaker.drv" --version 2.1.0.0 --file-version 2.1.0

echo "Demo world: $world"
echo "Settings the program would use (tools/nbsettings):"
(cd "$world/drive_c" && "$bin/nbsettings")
echo
echo "The world's desktop (desktopd, stopped when this script ends):"
exec 3> >("$bin/desktopd" --lifeline --auto-ok 5)
for _ in $(seq 100); do [ -S "$world/desktop/socket" ] && break; sleep 0.05; done
echo "  socket: $world/desktop/socket"
echo "  windows (deskctl list): $("$bin/deskctl" list | wc -l)"
echo
echo "nbpostrl itself:"
"$bin/nbpostrl" || true
