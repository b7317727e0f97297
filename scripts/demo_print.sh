#!/usr/bin/env bash
# The demo's print step (run by scripts/demo.sh once the world's desktop answers): starts the
# Maker's server, makes the Maker the default printer, prints each sample of c:\samples with its
# application as its registry class says (the text by its command line, the .wpd over DDE, the
# form and the layout by command line, the PostScript file through the Maker's converter), waits
# for the .vx outputs, and puts the default printer back.
# Usage: demo_print.sh BIN_DIR WORLD_DIR   (NB_WORLD names the world)
# Exit status: 0 every output made, 1 (with the reason) otherwise.
set -euo pipefail
bin=$1
world=$2
system="$world/drive_c/windows/system32"
win_ini="$world/drive_c/windows/win.ini"
output_dir="$world/drive_c/nimbrel/output"
samples='c:\samples'
wait_seconds=30

pids=()
saved_device=""
cleanup() {
  if [ -n "$saved_device" ]; then
    set_default_printer "$saved_device" || echo "demo: could not put the default printer back" >&2
  fi
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

fail() {
  echo "demo: $1" >&2
  exit 1
}

# win.ini [windows] device, rewritten in place through a temporary file.
set_default_printer() {
  local device=$1
  awk -v device="$device" '
    /^\[/ { in_windows = (tolower($0) ~ /^\[windows\]/) }
    in_windows && tolower($0) ~ /^device[ \t]*=/ { print "device=" device "\r"; next }
    { print }' "$win_ini" >"$win_ini.demo-tmp"
  mv "$win_ini.demo-tmp" "$win_ini"
}
current_device=$(awk '
    /^\[/ { in_windows = (tolower($0) ~ /^\[windows\]/) }
    in_windows && tolower($0) ~ /^device[ \t]*=/ { sub(/^[^=]*=/, ""); sub(/\r$/, ""); print; exit }' \
  "$win_ini")
[ -n "$current_device" ] || fail "win.ini names no default printer (run nbworld init --upgrade)"

echo "The Maker's server (nbserver.exe in the system directory):"
"$system/nbserver.exe" &
pids+=($!)
for _ in $(seq 200); do
  "$bin/deskctl" dde 2>/dev/null | grep -q '^NBMaker ' && break
  sleep 0.05
done
"$bin/deskctl" dde 2>/dev/null | grep -q '^NBMaker ' || fail "the Maker's server did not start"
echo "  DDE service NBMaker, topic Status"

maker_device="Nimbrel Maker,$(awk -F= '/^Nimbrel Maker=/ { sub(/\r$/, "", $2); print $2; exit }' "$win_ini")"
saved_device=$current_device
set_default_printer "$maker_device"
echo "  default printer for the demo: $maker_device (was: $saved_device)"

expected=(letter memo form layout chart)
for name in "${expected[@]}"; do
  rm -f "$output_dir/$name.vx"
done

echo
echo "Printing the samples of $samples to the Maker:"
echo "  letter.txt  nbtextapp.exe /p"
"$system/nbtextapp.exe" /p "$samples\\letter.txt" || fail "nbtextapp did not print letter.txt"

echo "  memo.wpd    DDE NbWord|System [FilePrint(...)][FileExit()]"
"$system/nbwordapp.exe" /dde &
word_pid=$!
pids+=("$word_pid")
"$bin/deskctl" execute NbWord System "[FilePrint(\"$samples\\memo.wpd\")][FileExit()]" \
  --timeout 10 || fail "the word processor took no print command"

echo "  form.frm    nbquill.exe /p (the form stays open; Alt+F X ends the program)"
"$system/nbquill.exe" /p "$samples\\form.frm" &
quill_pid=$!
pids+=("$quill_pid")

echo "  layout.qxd  nbqxd.exe /p (its box answered No: print the pictures as they are)"
"$system/nbqxd.exe" /p "$samples\\layout.qxd" &
layout_pid=$!
pids+=("$layout_pid")
"$bin/deskctl" answer Layout No --timeout 10 >/dev/null ||
  fail "the layout application raised no box to answer"
wait "$layout_pid" || fail "nbqxd did not print layout.qxd"

echo "  chart.ps    nbpscvrt.exe (the Maker's converter in its ViewerDir)"
"$world/drive_c/nimbrel/viewer/nbpscvrt.exe" "$samples\\chart.ps" ||
  fail "nbpscvrt did not convert chart.ps"

missing=()
for _ in $(seq $((wait_seconds * 10))); do
  missing=()
  for name in "${expected[@]}"; do
    [ -s "$output_dir/$name.vx" ] || missing+=("$name.vx")
  done
  [ ${#missing[@]} -eq 0 ] && break
  sleep 0.1
done
[ ${#missing[@]} -eq 0 ] || fail "no output after ${wait_seconds}s: ${missing[*]}"
wait "$word_pid" || fail "nbwordapp ended with a failure"

# The form application keeps its document open: close it and end the program.
"$bin/deskctl" keys '%fx' >/dev/null 2>&1 || true
for _ in $(seq 50); do
  kill -0 "$quill_pid" 2>/dev/null || break
  sleep 0.1
done

echo
echo "The Maker's outputs (c:\\nimbrel\\output = $output_dir):"
for name in "${expected[@]}"; do
  echo "  $name.vx"
done
echo "  the Maker's job log: $output_dir/nbmaker.log"
echo "  a ready .vx needs no printing: $world/drive_c/samples/ready.vx"
echo "  README (no extension) and notes.xyz (no registered type) have no application"
