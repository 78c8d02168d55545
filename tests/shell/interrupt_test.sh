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

# A run killed outright leaves its temporary files behind; the next run that uses the
# folder removes them (a live run's are never touched: unit tests show that).
rm -f "$W/a.dat"
interrupt KILL 137 "$W/tmp/~Zm*.tmp" pack -j1 "$W/a.dat" "$W/src"
left=$(ls "$W/tmp")
[ -n "$left" ] || fail "pack, SIGKILL: left nothing to clear"
"$Q" add "$W/a.dat" "$W/src/small.txt" --as again.txt || fail "add after a killed pack"
for name in $left; do
  [ ! -e "$W/tmp/$name" ] || fail "the next edit left the killed run's $name"
done

# A killed unpack leaves its staging folder with a partial file: pack -r never packs it,
# and the next unpack into that folder removes it.
"$Q" pack -q "$W/a.dat" "$W/src" || fail "pack"
rm -rf "$W/root" && mkdir -p "$W/root"
interrupt KILL 137 "$W/root/~Zm*.tmp/~Zm*.tmp" unpack "$W/a.dat" -C "$W/root" -j1
[ -n "$(find "$W/root" -name '~Zm*.tmp' -prune)" ] || fail "unpack, SIGKILL: no staging folder left"
"$Q" pack -q -r "$W/tree.dat" "$W/root" 2>"$W/err" || fail "pack -r of a tree with a staging folder"
"$Q" list "$W/tree.dat" | grep '~Zm' && fail "pack -r packed the staging folder"
grep -q "skipped, a temporary file or folder of a quenby run" "$W/err" || fail "pack -r warned: $(cat "$W/err")"
"$Q" unpack -q "$W/a.dat" -C "$W/root" --overwrite || fail "unpack after a killed unpack"
[ -z "$(find "$W/root" -name '~Zm*')" ] || fail "the next unpack left $(find "$W/root" -name '~Zm*')"

# A temporary folder too small for the new archive: the edit writes it beside the archive,
# where it has to end up anyway. A small file system needs a mount: root in a namespace of
# its own.
mkdir -p "$W/full"
if unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '$W/full'" 2>/dev/null; then
  unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '$W/full' && TMPDIR='$W/full' '$Q' add '$W/a.dat' \
    '$W/src/small.txt' --as beside.txt && [ -z \"\$(ls -A '$W/full')\" ]" || fail "add with a full TMPDIR"
  "$Q" list "$W/a.dat" | grep -q beside.txt || fail "add with a full TMPDIR: no item beside.txt"
  [ -z "$(find "$W" -maxdepth 1 -name '~Zm*')" ] || fail "add with a full TMPDIR: left $(ls "$W")"
else
  echo "note: skipped the full TMPDIR case: mounting a small tmpfs needs root and unshare -m"
fi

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
