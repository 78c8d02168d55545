#!/bin/sh
# quenby.exe under Wine, stopped as Ctrl-C stops it (Wine turns SIGINT into the console's
# CTRL_C_EVENT) while it packs and while it unpacks: exit status 130 and its temporary file
# gone; and its standard output closed or full. The file is the one the process holds open, so suites running beside it in the same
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

# A reader that goes away ends the run as SIGPIPE does on Linux; a full disk is a failure.
echo small > "$W/small.txt"
n=0
while [ $n -lt 3000 ]; do
  printf "1 1000000000000000 %s^%%AppPath%%copy%d.txt^\n" "$(win "$W/small.txt")" $n >> "$W/many.txt"
  n=$((n + 1))
done
status=$( { "$run" "$exe" pack -v "$(win "$W/m.dat")" --list "$(win "$W/many.txt")"; echo $? > "$W/status"; } |
  head -1 >/dev/null; cat "$W/status")
[ "$status" -eq 141 ] || fail "pack -v | head -1: exit status $status"
[ ! -e "$W/m.dat" ] || fail "pack -v | head -1: an archive was put in place"
err=$("$run" "$exe" list "$(win "$W/b.dat")" 2>&1 >/dev/full)
status=$?
[ $status -eq 3 ] || fail "list > /dev/full: exit status $status"
case "$err" in
  "quenby: standard output: cannot write: "*) ;;
  *) fail "list > /dev/full: message '$err'" ;;
esac

[ $fails -eq 0 ] && echo "all passed"
exit $fails
