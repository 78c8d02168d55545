#!/bin/sh
# The C host examples against the built library, each from an application folder of its
# own: loaded at run time, and linked (import library on Windows, -lquenby on Linux).
# Usage: host_c_check.sh BIN_DIR [RUNNER]   (RUNNER: scripts/wine-run for the .exe hosts)
set -e
bin=$1 runner=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$runner" ]; then
  lib=Quenby.dll exe=.exe
  p() { printf 'Z:%s' "$1" | tr / '\\'; }
else
  lib=libquenby.so exe=
  p() { printf '%s' "$1"; }
fi

# run NAME HOST ARGS...: the host runs from its folder; its output must hold no failure.
run() {
  name=$1; shift
  status=0
  out=$($runner "$@" 2>&1) || status=$?
  printf '%s\n' "$out" | sed "s/^/$name: /"
  [ "$status" -eq 0 ] || { echo "FAIL: $name exited with $status"; exit 1; }
  printf '%s\n' "$out" | grep -q '^FAIL' && { echo "FAIL: $name"; exit 1; }
  [ "$(printf '%s\n' "$out" | grep -c '^ok ')" -ge 9 ] || { echo "FAIL: $name ran short"; exit 1; }
}

for host in dynamic linked; do
  mkdir "$work/$host"
  # With the soname's file: the linked host asks for libquenby.so.1.
  for f in "$bin/$lib"*; do cp "$f" "$work/$host/"; done
  # The packer's copy of the library: no CRC list to check its own folder against.
  printf '[Quenby]\r\nCheckCrc=0\r\n' > "$work/$host/Syscfg.ini"
done
run dynamic "$bin/host_dynamic$exe" "$(p "$work/dynamic/$lib")" "$(p "$source/examples/scanapp")" \
  "$(p "$work/dynamic/a.dat")"
if [ -n "$runner" ]; then
  # Windows finds an imported DLL beside the program first.
  cp "$bin/host_linked$exe" "$work/linked/"
  run linked "$work/linked/host_linked$exe" "$(p "$source/examples/scanapp")" "$(p "$work/linked/a.dat")"
else
  export LD_LIBRARY_PATH="$work/linked"
  run linked "$bin/host_linked" "$source/examples/scanapp" "$work/linked/a.dat"
fi
echo "ok: both hosts"
