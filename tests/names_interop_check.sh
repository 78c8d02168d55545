#!/bin/sh
# One folder of names in code page 936 packed by the Linux library and by Quenby.dll under
# a code-page-936 Wine session: the same item names in the same order, each build unpacks
# the other's archive under the same names, with the same contents, and both tools list the
# names as the same UTF-8 JSON.
# Usage: names_interop_check.sh NATIVE_BIN_DIR WIN32_BIN_DIR SOURCE_DIR
set -e
native=$1 win=$2 source=$3
[ -x "$native/qbhost" ] && [ -f "$native/libquenby.so" ] || { echo "SKIP: no native build in $native"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
wine_host() { sh "$source/scripts/wine-run-zh" "$win/qbhost.exe" "$(winpath "$tmp/winapp/Quenby.dll")" "$@"; }
linux_host() { "$native/qbhost" "$tmp/linapp/libquenby.so" "$@"; }

mkdir -p "$tmp/src" "$tmp/linapp" "$tmp/winapp" "$tmp/lin_out" "$tmp/win_out"
for name in a.txt B.txt _x.txt 10.txt 中文.txt 淺.txt é.txt; do printf '%s\n' "$name" >"$tmp/src/$name"; done
cp "$native/libquenby.so" "$tmp/linapp/"
cp "$win/Quenby.dll" "$tmp/winapp/"
for app in linapp winapp; do printf '[Quenby]\r\nCheckCrc=0\r\n' >"$tmp/$app/Syscfg.ini"; done

linux_host 6 "$tmp/src" "$tmp/lin.dat" | grep -q '^0 ' || fail "the Linux library did not pack the folder"
wine_host 6 "$(winpath "$tmp/src")" "$(winpath "$tmp/win.dat")" | grep -q '^0 ' || fail "the DLL did not pack the folder"

# Item names of code 23 as qbhost shows them (bytes of code page 936 escaped), one a line.
names() { sed 's/^0 //; s/\\r\\n/\n/g' | sed -n 's/||.*//p'; }
expected=$(printf '%s\n' 10.txt a.txt B.txt _x.txt '\xA8\xA6.txt' '\xD6\xD0\xCE\xC4.txt' '\x9C\\.txt')
for pair in "linux lin.dat" "linux win.dat" "wine lin.dat" "wine win.dat"; do
  set -- $pair
  if [ "$1" = linux ]; then got=$(linux_host 23 "$tmp/$2" '||' | names)
  else got=$(wine_host 23 "$(winpath "$tmp/$2")" '||' | names); fi
  [ "$got" = "$expected" ] || fail "$1 index of $2:
$got
expected:
$expected"
done

linux_host 5 "$tmp/lin_out/" "$tmp/win.dat" | grep -q '^0 ' || fail "the Linux library did not unpack the DLL's archive"
wine_host 5 "$(winpath "$tmp/win_out")\\" "$(winpath "$tmp/lin.dat")" | grep -q '^0 ' || fail "the DLL did not unpack the Linux archive"
diff -r "$tmp/src" "$tmp/lin_out" || fail "the Linux library unpacked the DLL's archive under other names"
diff -r "$tmp/src" "$tmp/win_out" || fail "the DLL unpacked the Linux archive under other names"
# Both tools' JSON: valid UTF-8 with the same names (the DLL's code page is the session's).
if [ -x "$native/quenby" ] && [ -f "$win/quenby.exe" ]; then
  "$native/quenby" list "$tmp/win.dat" --json >"$tmp/lin.json" || fail "the Linux tool did not list the DLL's archive"
  sh "$source/scripts/wine-run-zh" "$win/quenby.exe" list "$(winpath "$tmp/lin.dat")" --json >"$tmp/win.json" ||
    fail "quenby.exe did not list the Linux archive"
  python3 - "$tmp/lin.json" "$tmp/win.json" <<'PY' || fail "the tools' JSON differs or is no UTF-8"
import json, sys
lists = [[item["name"] for item in json.load(open(path, encoding="utf-8"))] for path in sys.argv[1:]]
assert lists[0] == lists[1] == ["10.txt", "a.txt", "B.txt", "_x.txt", "é.txt", "中文.txt", "淺.txt"], lists
PY
fi
echo "interop: 7 names, same order in both archives, both unpacked by the other build"
