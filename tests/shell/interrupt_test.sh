#!/bin/sh
# quenby interrupted by SIGINT, SIGTERM and SIGPIPE while it packs, unpacks and refreshes:
# exit status 128 + the signal and no temporary file left, in the temporary folder or in
# the install tree. Also: a failed write to standard output is an error, not silence.
# Usage: interrupt_test.sh QUENBY
set -u
Q=$1
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
export TMPDIR="$W/tmp"
mkdir -p "$W/tmp" "$W/src" "$W/root"
head -c 150000000 /dev/urandom > "$W/src/big.bin"
echo small > "$W/src/small.txt"

# Starts "quenby ARGS" in the background, waits until a file matching GLOB exists, sends
# SIGNAL and checks the exit status. Prints the status.
interrupt() {
  signal=$1; expect=$2; glob=$3; shift 3
  [ -z "$(ls -A "$W/tmp")" ] || fail "before $*: the temporary folder holds $(ls -A "$W/tmp")"
  "$Q" "$@" -q &
  pid=$!
  i=0
  while [ $i -lt 3000 ]; do
    # shellcheck disable=SC2086
    set -- $glob
    [ -e "$1" ] && break
    i=$((i + 1))
    sleep 0.01
  done
  [ $i -lt 3000 ] || fail "no temporary file $glob appeared"
  kill -s "$signal" $pid
  wait $pid
  status=$?
  [ $status -eq "$expect" ] || fail "$signal: exit status $status, expected $expect"
}

interrupt INT 130 "$W/tmp/~Zm*.tmp" pack -j1 "$W/a.dat" "$W/src"
[ -z "$(ls -A "$W/tmp")" ] || fail "pack, SIGINT: left $(ls -A "$W/tmp")"
[ ! -e "$W/a.dat" ] || fail "pack, SIGINT: an archive was put in place"

interrupt TERM 143 "$W/tmp/~Zm*.tmp" pack -j2 "$W/a.dat" "$W/src"
[ -z "$(ls -A "$W/tmp")" ] || fail "pack, SIGTERM: left $(ls -A "$W/tmp")"

interrupt PIPE 141 "$W/tmp/~Zm*.tmp" pack "$W/a.dat" "$W/src"
[ -z "$(ls -A "$W/tmp")" ] || fail "pack, SIGPIPE: left $(ls -A "$W/tmp")"

"$Q" pack -q "$W/a.dat" "$W/src" || fail "pack"
interrupt INT 130 "$W/root/~Zm*.tmp" unpack "$W/a.dat" -C "$W/root" -j1
leftover=$(find "$W/root" -name '~Zm*')
[ -z "$leftover" ] || fail "unpack, SIGINT: left $leftover"

# The refresh copies the archive beside a new CRC list.
printf '[FileList]\r\nbig.bin=0\r\n' > "$W/src/~Crc.Zm~"
printf '1 1000000000000000 %s^%%AppPath%%big.bin^\n1 1000000000000000 %s^%%AppPath%%~Crc.Zm~^\n' \
  "$W/src/big.bin" "$W/src/~Crc.Zm~" > "$W/list.txt"
mkdir -p "$W/app"
"$Q" pack -q "$W/app/c.dat" --list "$W/list.txt" || fail "pack --list"
cp "$W/src/big.bin" "$W/app/big.bin"
before=$(cksum < "$W/app/c.dat")
[ -z "$(ls -A "$W/tmp")" ] || fail "before refresh: the temporary folder holds $(ls -A "$W/tmp")"
"$Q" refresh "$W/app/c.dat" &
pid=$!
i=0
while [ $i -lt 3000 ] && [ -z "$(ls -A "$W/tmp")" ]; do i=$((i + 1)); sleep 0.005; done
kill -s TERM $pid
wait $pid
status=$?
if [ $status -eq 143 ]; then
  [ -z "$(ls -A "$W/tmp")" ] || fail "refresh, SIGTERM: left $(ls -A "$W/tmp")"
  [ "$(cksum < "$W/app/c.dat")" = "$before" ] || fail "refresh, SIGTERM: the archive changed"
else
  [ $status -eq 0 ] || fail "refresh: exit status $status"
  echo "note: the refresh finished before the signal came"
fi

# A reader that goes away: "pack -v | head -1" with more output than a pipe holds.
: > "$W/many.txt"
n=0
while [ $n -lt 3000 ]; do
  echo "1 1000000000000000 $W/src/small.txt^%AppPath%copy$n.txt^" >> "$W/many.txt"
  n=$((n + 1))
done
status=$( { "$Q" pack -v "$W/m.dat" --list "$W/many.txt"; echo $? > "$W/status"; } | head -1 >/dev/null; cat "$W/status")
[ "$status" -eq 141 ] || fail "pack -v | head -1: exit status $status"
[ -z "$(ls -A "$W/tmp")" ] || fail "pack -v | head -1: left $(ls -A "$W/tmp")"
[ ! -e "$W/m.dat" ] || fail "pack -v | head -1: an archive was put in place"

# Standard output that cannot be written.
for args in "list $W/a.dat" "cat $W/a.dat small.txt" "crc $W/src/small.txt" "--help"; do
  # shellcheck disable=SC2086
  err=$("$Q" $args 2>&1 >/dev/full)
  status=$?
  [ $status -eq 3 ] || fail "$args > /dev/full: exit status $status"
  case "$err" in
    "quenby: standard output: cannot write: "*) ;;
    *) fail "$args > /dev/full: message '$err'" ;;
  esac
done

[ $fails -eq 0 ] && echo "all passed"
exit $fails
