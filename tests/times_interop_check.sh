#!/bin/sh
# File times between the builds in a zone with daylight saving time: the Linux library and
# Quenby.dll under Wine convert with the zone's offset in force now, for every date, so one
# folder packs to the same archive on both, each unpacks the other's archive to the
# original times, and the repeated autumn hour comes back as it went. Run in Berlin's zone
# and in two made-up zones whose summer time is, and is not, in force today.
# Usage: times_interop_check.sh NATIVE_BIN_DIR WIN32_BIN_DIR SOURCE_DIR
set -e
native=$1 win=$2 source=$3
[ -x "$native/qbhost" ] && [ -f "$native/libquenby.so" ] || { echo "SKIP: no native build in $native"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
wine_host() { sh "$source/scripts/wine-run" "$win/qbhost.exe" "$(winpath "$tmp/winapp/Quenby.dll")" "$@"; }
linux_host() { "$native/qbhost" "$tmp/linapp/libquenby.so" "$@"; }

mkdir -p "$tmp/linapp" "$tmp/winapp"
cp "$native/libquenby.so" "$tmp/linapp/"
cp "$win/Quenby.dll" "$tmp/winapp/"
for app in linapp winapp; do printf '[Quenby]\r\nCheckCrc=0\r\n' >"$tmp/$app/Syscfg.ini"; done

now=$(date -u +%s)
day=$(( $(date -u +%-j) - 1 ))
# Seconds since 1970 (UTC): both sides of both of Berlin's switches in 2021 (28 March and
# 31 October, 01:00 UTC), the repeated hour, and days around today.
times="1616893198 1616893200 1626350400 1635640200 1635643800 1639569600"
for days in -130 -70 70 130; do times="$times $(( (now + days * 86400) / 2 * 2 ))"; done

checked=0
for zone in Europe/Berlin "QST-1QDT,$(( (day + 265) % 365 )),$(( (day + 100) % 365 ))" \
            "QST-1QDT,$(( (day + 100) % 365 )),$(( (day + 200) % 365 ))"; do
  export TZ="$zone"
  rm -rf "$tmp/src" "$tmp/lin_out" "$tmp/win_out" "$tmp"/*.dat
  mkdir -p "$tmp/src" "$tmp/lin_out" "$tmp/win_out"
  for t in $times; do echo "$t" >"$tmp/src/$t.txt"; touch -d "@$t" "$tmp/src/$t.txt"; done

  linux_host 6 "$tmp/src" "$tmp/lin.dat" | grep -q '^0 ' || fail "$zone: the Linux library did not pack the folder"
  wine_host 6 "$(winpath "$tmp/src")" "$(winpath "$tmp/win.dat")" | grep -q '^0 ' || fail "$zone: the DLL did not pack the folder"
  # The archived times as each build's index shows them (its own regional format), the
  # same for both archives.
  times_of() { sed 's/^0 //; s/\\r\\n/\n/g' | awk -F'[|][|]' 'NF > 1 { print $1 " " $2 }'; }
  for host in linux wine; do
    for archive in lin win; do
      if [ $host = linux ]; then linux_host 23 "$tmp/$archive.dat" '||' | times_of >"$tmp/$host.$archive"
      else wine_host 23 "$(winpath "$tmp/$archive.dat")" '||' | times_of >"$tmp/$host.$archive"; fi
    done
    [ "$(wc -l <"$tmp/$host.lin")" -eq "$(echo $times | wc -w)" ] || fail "$zone: $host index of lin.dat: $(cat "$tmp/$host.lin")"
    cmp -s "$tmp/$host.lin" "$tmp/$host.win" || fail "$zone: the builds archived other times ($host's index):
$(paste "$tmp/$host.lin" "$tmp/$host.win")"
  done

  linux_host 5 "$tmp/lin_out/" "$tmp/win.dat" | grep -q '^0 ' || fail "$zone: the Linux library did not unpack the DLL's archive"
  wine_host 5 "$(winpath "$tmp/win_out")\\" "$(winpath "$tmp/lin.dat")" | grep -q '^0 ' || fail "$zone: the DLL did not unpack the Linux archive"
  for t in $times; do
    for out in lin_out win_out; do
      got=$(stat -c %Y "$tmp/$out/$t.txt")
      [ "$got" = "$t" ] || fail "$zone: $out/$t.txt came back with $got ($(date -u -d "@$got" '+%F %T') UTC for $(date -u -d "@$t" '+%F %T'))"
    done
  done
  checked=$((checked + 1))
done
echo "times: $checked zones, $(echo $times | wc -w) times each, the same archived times from both builds, each unpacked by the other to the original times"
