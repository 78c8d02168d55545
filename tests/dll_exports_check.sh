#!/bin/sh
# The shipped DLL: QbFun1 exported undecorated at ordinal 1, only system DLLs imported,
# and a version resource. Usage: dll_exports_check.sh Quenby.dll
set -e
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail() { echo "FAIL: $*"; exit 1; }

# binutils lists the names with their unbiased ordinal: base 1 and index 0 make ordinal 1.
names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
{ echo "$dump" | grep -q 'Ordinal Base 1$' && echo "$names" | grep -Eq '^[[:space:]]*\[ *0\] QbFun1$'; } \
  || { echo "$dump" | sed -n '/Export Address/,/^$/p;/Ordinal\/Name Pointer/,/^$/p'; fail "QbFun1 is not export ordinal 1"; }
exports=$(echo "$names" | grep -c '\[' || true)
[ "$exports" -eq 2 ] || fail "expected exactly one named export, table has $((exports - 1))"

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
