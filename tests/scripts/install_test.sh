#!/usr/bin/env bash
# Installs a build into a scratch prefix (cmake --install) and checks what arrives there: the
# program and its help file, the desktop server, the tools, the help viewer and the file printer in bin/, the support library, the socket library and
# the window API library in lib/, nothing else; every installed file finds its libraries through
# its run path (not the build tree); and the installed tools make a world and run in it.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d /tmp/nb-install-test-XXXXXX)
desktop_pid=""
cleanup() {
  [ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
prefix="$scratch/prefix"

fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"

expected="bin/deskctl
bin/desktopd
bin/deskview
bin/nbhelp
bin/nbnefix
bin/nbostrel.hlp
bin/nbpostrl
bin/nbprintfile
bin/nbreg
bin/nbsettings
bin/nbverres
bin/nbworld
lib/libnb_dde.so
lib/libnb_win32.so
lib/libnbosapp.so
lib/libwsock32.so"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$installed") || true)"

for file in "$prefix"/bin/* "$prefix"/lib/*; do
  [ "$file" = "$prefix/bin/nbostrel.hlp" ] && continue  # the help file: text
  libraries=$(ldd "$file") || fail "ldd $file failed"
  if grep -q "not found" <<<"$libraries"; then
    fail "$file misses libraries:
$libraries"
  fi
  if grep -q -F "$build_dir" <<<"$libraries"; then
    fail "$file takes libraries from the build tree:
$libraries"
  fi
  readelf -d "$file" | grep -q -F "$build_dir" && fail "$file has the build tree in its run path"
done
# The ones that link the window API find the installed copy.
for file in bin/deskctl lib/libnbosapp.so; do
  found=$(ldd "$prefix/$file" | awk '$1 == "libnb_win32.so" { print $3 }')
  [ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$prefix/lib/libnb_win32.so")" ] ||
    fail "$file does not find lib/libnb_win32.so: $(ldd "$prefix/$file")"
done

# The installed tools at work: a world, a driver file in it, its settings, its desktop.
bin="$prefix/bin"
world="$scratch/world"
"$bin/nbworld" init "$world" >/dev/null || fail "nbworld init failed"
# The world's converter folder leads to the installed program, help file and support library.
for pair in "nbpostrl.exe:bin/nbpostrl" "nbostrel.hlp:bin/nbostrel.hlp" \
  "libnbosapp.so:lib/libnbosapp.so"; do
  installed_file="$world/drive_c/nbpostrl/${pair%%:*}"
  [ -L "$installed_file" ] &&
    [ "$(readlink -f "$installed_file")" = "$(readlink -f "$prefix/${pair#*:}")" ] ||
    fail "$installed_file does not lead to $prefix/${pair#*:}"
done
export NB_WORLD="$world"
"$bin/nbverres" "$world/drive_c/windows/system32/nbmaker.drv" --version 2.1.0.0 ||
  fail "nbverres failed"
(cd "$world/drive_c" && "$bin/nbsettings" >"$scratch/settings") || fail "nbsettings failed"
grep -q "Period" "$scratch/settings" || fail "nbsettings printed no settings: $(cat "$scratch/settings")"
exec 3> >(exec "$bin/desktopd" --lifeline)
desktop_pid=$!
answered=""
for _ in $(seq 200); do
  if "$bin/deskctl" list >/dev/null 2>&1; then answered=1; break; fi
  sleep 0.05
done
[ -n "$answered" ] || fail "the installed desktopd did not answer deskctl"
# The installed program, started from the world's converter folder with "/v": it starts on the
# desktop, closes again at once and writes its settings back.
status=0
(cd "$world/drive_c" && timeout 60 "$world/drive_c/nbpostrl/nbpostrl.exe" /v \
  2>"$scratch/nbpostrl.err") || status=$?
[ "$status" -eq 0 ] || fail "nbpostrl /v: status $status, $(cat "$scratch/nbpostrl.err")"
grep -q '^Period=' "$world/drive_c/windows/nbostrel.ini" ||
  fail "nbpostrl /v wrote no settings: $(cat "$world/drive_c/windows/nbostrel.ini" 2>&1)"
exec 3>&-
echo "install_test: passed"
