#!/bin/sh
# quenby.exe under Wine, stopped as Ctrl-C stops it (Wine turns SIGINT into the console's
# CTRL_C_EVENT) while it packs and while it unpacks: exit status 130 and its temporary file
# gone. The file is the one the process holds open, so suites running beside it in the same
# Wine temporary folder do not count.
# Usage: interrupt_wine_test.sh QUENBY_EXE WINE_RUN
set -u
exe=$1 run=$2
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
win() { printf 'Z:%s' "$1" | tr / '\\'; }
mkdir -p "$W/src" "$W/root"
head -c 150000000 /dev/urandom > "$W/src/big.bin"

# interrupt MARK ARGS...: runs quenby.exe ARGS, waits until the process (found by MARK in
# its command line) holds a ~Zm*.tmp open, sends SIGINT, and checks status and file.
interrupt() {
  mark=$1; shift
  "$run" "$exe" "$@" &
  job=$!
  temp="" i=0
  while [ -z "$temp" ] && [ $i -lt 600 ]; do
    pid=$(pgrep -f "quenby.exe .*$mark" | head -1)
    [ -n "$pid" ] && temp=$(ls -l "/proc/$pid/fd" 2>/dev/null | sed -n 's/.*-> \(.*~Zm[^/]*\.tmp\)$/\1/p' | head -1)
    i=$((i + 1))
    sleep 0.05
  done
  [ -n "$temp" ] || { fail "$*: no temporary file seen"; wait $job; return; }
  kill -INT "$pid"
  wait $job
  status=$?
  [ $status -eq 130 ] || fail "$*: exit status $status"
  sleep 0.5
  [ ! -e "$temp" ] || fail "$*: left $temp"
}

interrupt "$(basename "$W")" pack -j1 -q "$(win "$W/a.dat")" "$(win "$W/src")"
[ ! -e "$W/a.dat" ] || fail "pack: an archive was put in place"
"$run" "$exe" pack -q "$(win "$W/b.dat")" "$(win "$W/src")" || fail "pack"
interrupt "$(basename "$W")" unpack -j1 -q "$(win "$W/b.dat")" -C "$(win "$W/root")"

[ $fails -eq 0 ] && echo "all passed"
exit $fails
