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
# Unpacking one large file takes Wine a fraction of a second, less than a console event can
# take to arrive; 1 500 files of 100 kB keep it busy for a second or more.
mkdir "$W/many"
head -c 150000000 /dev/urandom | (cd "$W/many" && split -b 100000 -a 3 - f)

# interrupt MARK ARGS...: runs quenby.exe ARGS, waits until the process (found by MARK in
# its command line) holds a ~Zm*.tmp open, sends SIGINT, and checks status and file. Wine
# delivers the console event on a thread of its own, so on a busy machine a run that was
# nearly done can finish first (status 0): that run proves nothing and is tried again.
interrupt() {
  tries=0
  while :; do
    tries=$((tries + 1))
    interrupt_once "$@"
    [ "$status" -eq 0 ] && [ $tries -lt 3 ] || break
    rm -f "$W/a.dat"  # what a finished pack put in place
  done
  [ $status -eq 130 ] || { fail "$*: exit status $status"; return; }
  sleep 0.5
  [ ! -e "$temp" ] || fail "$*: left $temp"
}

interrupt_once() {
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
  [ -n "$temp" ] || { fail "$*: no temporary file seen"; wait $job; status=-1; return; }
  kill -INT "$pid"
  wait $job
  status=$?
}

interrupt "$(basename "$W")" pack -j1 -q "$(win "$W/a.dat")" "$(win "$W/src")"
[ ! -e "$W/a.dat" ] || fail "pack: an archive was put in place"
"$run" "$exe" pack -q "$(win "$W/b.dat")" "$(win "$W/many")" || fail "pack"
interrupt "$(basename "$W")" unpack -j1 -q "$(win "$W/b.dat")" -C "$(win "$W/root")"
# A staging folder whose file was still open when the event came may stay (Windows deletes
# an open file only when its handle closes, at the process's end); it is empty, and the
# next run into the same folder removes it.
left=$(find "$W/root" -name '~Zm*' ! -empty)
[ -z "$left" ] || fail "unpack: left $left"
"$run" "$exe" unpack -q "$(win "$W/b.dat")" -C "$(win "$W/root")" || fail "unpack after the interruption"
left=$(find "$W/root" -name '~Zm*')
[ -z "$left" ] || fail "unpack after the interruption: left $left"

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
