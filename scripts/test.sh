#!/usr/bin/env bash
# The test command: installs what the build needs (Debian), then builds and runs every test in
# the debug build and in the sanitizer build, checks formatting, and runs each fuzzer briefly.
# Usage: scripts/test.sh            (everything)
#        NB_FUZZ_SECONDS=0 scripts/test.sh   (skip the fuzz runs)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev
          libssl-dev clang-format nginx curl libfreetype-dev fonts-liberation2
          libcurl4-openssl-dev ghostscript libmicrohttpd-dev pkg-config chromium systemd)
# deskview's browser test runs node and npm: Debian's unless the machine has its own.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  # Packages such as nginx start a system service on installation; the tests start their own
  # servers, so keep services from starting while installing (and a busy port from failing apt).
  local policy=/usr/sbin/policy-rc.d made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" &&
      made_policy=1
  fi
  local status=0
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" || status=$?
  [ -n "$made_policy" ] && $sudo rm -f "$policy"
  return "$status"
}

install_packages

jobs=$(nproc)

echo "== format check"
git ls-files -- '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

echo "== debug build and tests"
# Line tables are debug information enough for test failures and sanitizer reports, and keep
# the builds quick on a machine with few cores.
lean_debug_info=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
cmake --preset default "${lean_debug_info[@]}" >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== sanitizer build and tests"
cmake --preset asan "${lean_debug_info[@]}" >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

fuzz_seconds=${NB_FUZZ_SECONDS:-10}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzers (${fuzz_seconds}s each)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target fuzzers
  for fuzzer in build/fuzz/fuzzers/*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=""
    for dir in "fuzz/${name#fuzz_}/seeds" "fuzz/${name#fuzz_}/corpus"; do
      [ -d "$dir" ] && seeds="$dir"
    done
    echo "-- $name"
    "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" $seeds 2>&1 | tail -n 2
  done
fi

echo "== all tests passed"
