#!/usr/bin/env bash
# The run command: builds the programs it runs, makes (or brings up to date) a demo world, shows
# the settings the program uses there, starts the world's desktop (OK-only boxes answered after a
# moment) and deskview, copies the sample documents (c:\samples) into the program's Input
# location, and runs the program on them ("nbpostrl /s": one manual pass, the program ends when
# it is done). It then reports each sample: where its output and its original went, and the job
# log records of the run.
# Usage: scripts/demo.sh [--keep-viewer] [WORLD_DIR]
#   --keep-viewer: afterwards, start the program again and leave it and the viewer running until
#   the program is closed (from the page: its Exit button) or the script is interrupted.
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
# The programs it runs, and the libraries the program and the Maker load by name at run time
# (nothing links them, so they must be named here).
programs=(nbworld nbsettings desktopd deskctl deskview nbpostrl nbhelp nbserver nbpscvrt nbprintfile
  nbtextapp nbwordapp nbquill nbqxd nbosapp wyclient vxtk32 wsock32)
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

conv="$world/drive_c/conv"
mkdir -p "$conv/in" "$conv/out" "$conv/work" "$conv/done" "$conv/failed"
settings="$world/drive_c/windows/nbostrel.ini"
# The demo's locations and a manual run (Mode=1: one pass) with a Work location, converted
# originals to c:\conv\done and failed ones to c:\conv\failed (DefaultDirs=0: all plain folders),
# are set at every run; the other settings of a reused world are kept.
demo_keys='InputDir=c:\conv\in
OutputDir=c:\conv\out
WorkDir=c:\conv\work
PassDir=c:\conv\done
FailDir=c:\conv\failed
DefaultDirs=0
Mode=1'
[ -e "$settings" ] || printf '[Settings]\r\nPeriod=30\r\n' >"$settings"
DEMO_KEYS=$demo_keys awk '
  BEGIN {
    n = split(ENVIRON["DEMO_KEYS"], lines, "\n")
    for (i = 1; i <= n; i++) { split(lines[i], kv, "="); mine[tolower(kv[1])] = 1 }
  }
  { line = $0; sub(/\r$/, "", line) }
  line ~ /^\[/ {
    in_settings = (tolower(line) == "[settings]")
    print line
    if (in_settings) { for (i = 1; i <= n; i++) print lines[i]; written = 1 }
    next
  }
  in_settings { key = line; sub(/=.*/, "", key); if (tolower(key) in mine) next }
  { print line }
  END { if (!written) { print "[Settings]"; for (i = 1; i <= n; i++) print lines[i] } }
' "$settings" >"$settings.tmp"
mv "$settings.tmp" "$settings"

echo
echo "Settings the program would use (tools/nbsettings, $settings):"
(cd "$world/drive_c" && "$bin/nbsettings")
echo
echo "The world's desktop (desktopd, stopped when this script ends):"
exec 3> >(exec "$bin/desktopd" --lifeline --auto-ok 2)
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
samples="$world/drive_c/samples"
echo "The samples (c:\samples), copied into the Input location c:\conv\in:"
names=()
for path in "$samples"/*; do
  name=$(basename "$path")
  names+=("$name")
  cp -p "$path" "$conv/in/$name"
  echo "  $name"
done

# The job log is the Maker directory's nbmaker.log (ViewerDir of nbmaker.ini): this run's records
# are what it gains.
log="$world/drive_c/nimbrel/viewer/nbmaker.log"
log_size=$(stat -c %s "$log" 2>/dev/null || echo 0)

echo
echo "The program (c:\\nbpostrl\\nbpostrl.exe in the world) converts them: nbpostrl /s"
echo "  (watch it with: NB_WORLD=$world $bin/deskctl tree, or in the viewer)"
(cd "$world/drive_c" && exec "$world/drive_c/nbpostrl/nbpostrl.exe" /s) &
program_pid=$!
if ! "$bin/deskctl" wait --class ThunderRTFormDC --title "Veltrex Duvivez" --timeout 20 >/dev/null
then
  echo "demo: the program's main window did not appear" >&2
  kill "$program_pid" 2>/dev/null || true
  exit 1
fi
main_window=$("$bin/deskctl" list | awk '/class="ThunderRTFormDC" caption="Veltrex Duvivez"/ && !found { print $1; found = 1 }')
# "/s" starts a run at once; a manual run is one pass. It is over once the status line says
# idle again after the run's own texts, or idle with the Input location empty (a quick run).
done_run=""
seen_running=""
for _ in $(seq 1200); do
  tree=$("$bin/deskctl" tree "$main_window" 2>/dev/null || true)
  if [[ $tree == *'Static " Veltrex Duvivez idle"'* ]]; then
    if [ -n "$seen_running" ] || [ -z "$(ls -A "$conv/in")" ]; then
      done_run=1
      break
    fi
  elif [[ $tree == *'Static " Validating parameters"'* || $tree == *'Static " Preparing file list"'* ||
    $tree == *'Static " Processing file '* ]]; then
    seen_running=1
  fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$done_run" ]; then
  echo "demo: the run did not finish within two minutes; the desktop's windows:" >&2
  "$bin/deskctl" list >&2 || true
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  exit 1
fi
echo "  the run is over; its main window's locations, run button and status line (deskctl tree):"
printf '%s\n' "$tree" | grep -E 'Static "|Button "&Start"' | sed 's/ id=.*//; s/^ */    /'
status=0
"$bin/deskctl" click --title "Veltrex Duvivez" --button "E&xit" >/dev/null
wait "$program_pid" || status=$?
echo "  closed with its Exit button (status $status); its settings are in $settings"

# Where a file of that name is now among the given locations of the run.
where() {
  local name=$1 place found=""
  shift
  for place in "$@"; do
    [ -e "$conv/$place/$name" ] && found="$found c:\\conv\\$place\\$name"
  done
  printf '%s' "${found:- none}"
}
echo
echo "What became of each sample:"
printf '  %-12s %-26s %s\n' "document" "output" "original"
converted=0
for name in "${names[@]}"; do
  stem=${name%.*}
  output=$(where "$stem.vx" out)
  original=$(where "$name" in work done failed)
  case "$original" in *done*) converted=$((converted + 1)) ;; esac
  printf '  %-12s %-26s %s\n' "$name" "${output# }" "${original# }"
done
echo "  converted: $converted of ${#names[@]}"
left=$(ls -A "$conv/in")
echo
echo "The job log (c:\\nimbrel\\viewer\\nbmaker.log), this run's records:"
tail -c +"$((log_size + 1))" "$log" 2>/dev/null | tr -d '\r' | sed 's/^/  /'
echo

if [ -n "$keep_viewer" ] && [ -n "$viewer_url" ]; then
  echo "The program again, to look at: open $viewer_url; the demo ends once it is closed"
  (cd "$world/drive_c" && exec "$world/drive_c/nbpostrl/nbpostrl.exe") &
  program_pid=$!
  status=0
  wait "$program_pid" || status=$?
  echo "  closed (status $status); its settings are in $settings"
fi
kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true
rm -f "$viewer_out"
if [ -n "$left" ]; then
  echo "demo: the run left documents in the Input location: $(printf '%s' "$left" | tr '\n' ' ')" >&2
  exit 1
fi
echo
echo "The demo world stays in $world (NB_WORLD=$world); run scripts/demo.sh again to reuse it."
