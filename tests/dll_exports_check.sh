#!/bin/sh
# The shipped DLL: QbFun1 exported undecorated at ordinal 1, only system DLLs imported,
# and a version resource. Usage: dll_exports_check.sh Quenby.dll
set -e
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail() { echo "FAIL: $*"; exit 1; }

names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep '^[[:space:]][[:space:]]*\[' | tr -s ' \t' ' ')
[ "$names" = " [ 0] QbFun1" ] || fail "named exports are not exactly QbFun1: $names"
echo "$dump" | grep -q "Ordinal Base 1" || fail "ordinal base is not 1"
echo "$dump" | grep -Eq '^[[:space:]]*\[ *0\] \+base\[ *1\] [0-9a-f]+ Export RVA' || fail "QbFun1 is not at ordinal 1"

imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports: $(echo $imports)"
for name in $imports; do
  case "$name" in
    kernel32.dll|advapi32.dll|user32.dll|msvcrt.dll|api-ms-win-*) ;;
    *) fail "imports a non-system DLL: $name" ;;
  esac
done

echo "$dump" | grep -q "Resource Directory" || fail "no resource section"
strings -el "$dll" | grep -qx "Quenby" || fail "no ProductName in the version resource"
echo "ok: $(stat -c %s "$dll") bytes"
