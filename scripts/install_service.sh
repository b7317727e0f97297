#!/usr/bin/env bash
# Installs the converter of a world as the system service nbconvert.service: the start script
# goes to PREFIX/bin/nbconvert-start (beside the installed programs, cmake --install), the unit
# made from scripts/nbconvert.service.in goes to the unit folder, then systemd reloads its units
# and enables the service (it starts at the next boot; "systemctl start nbconvert" starts it now).
# Usage: scripts/install_service.sh WORLD_DIR PREFIX [--user NAME] [--unit-dir DIR] [--no-enable]
#   --user: the account the converter runs as (default: the one that called sudo, else this one)
#   --unit-dir: default /etc/systemd/system
#   --no-enable: only write the files (no systemctl)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: install_service.sh WORLD_DIR PREFIX [--user NAME] [--unit-dir DIR] [--no-enable]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
world=$1
prefix=$2
shift 2
user=${SUDO_USER:-$(id -un)}
unit_dir=/etc/systemd/system
enable=1
while [ $# -gt 0 ]; do
  case "$1" in
    --user) [ $# -ge 2 ] || usage; user=$2; shift 2 ;;
    --unit-dir) [ $# -ge 2 ] || usage; unit_dir=$2; shift 2 ;;
    --no-enable) enable=""; shift ;;
    *) usage ;;
  esac
done
[ -e "$world/drives.ini" ] || { echo "install_service: $world is no world (nbworld init)" >&2; exit 1; }
[ -x "$prefix/bin/desktopd" ] || { echo "install_service: no desktopd in $prefix/bin" >&2; exit 1; }
world=$(cd "$world" && pwd)
prefix=$(cd "$prefix" && pwd)
case "$world$prefix$user" in
  *'"'* | *'\'* | *'%'* | *'$'*) echo "install_service: quote, backslash, % or \$ in a path" >&2; exit 1 ;;
esac

install -m 755 "$here/nbconvert-start.sh" "$prefix/bin/nbconvert-start"
mkdir -p "$unit_dir"
unit="$unit_dir/nbconvert.service"
sed -e "s|@WORLD@|$world|g" -e "s|@PREFIX@|$prefix|g" -e "s|@USER@|$user|g" \
  "$here/nbconvert.service.in" >"$unit.tmp"
mv "$unit.tmp" "$unit"
echo "installed $unit (world $world, programs in $prefix/bin, user $user)"
if [ -n "$enable" ]; then
  systemctl daemon-reload
  systemctl enable nbconvert.service
fi
