#!/bin/sh
# The shipped DLL: QbFun1 exported undecorated at ordinal 1, only system DLLs imported,
# and a version resource, for the 32-bit (i686) or the 64-bit (x86_64) DLL.
# Usage: dll_exports_check.sh Quenby.dll [i686|x86_64]
set -e
dll=$1 arch=${2:-i686}
fail() { echo "FAIL: $*"; exit 1; }
case "$arch" in
  i686) format=pei-i386 ;;
  x86_64) format=pei-x86-64 ;;
  *) fail "unknown architecture $arch" ;;
esac
dump=$($arch-w64-mingw32-objdump -p "$dll")
echo "$dump" | grep -q "file format $format\$" || fail "$dll is not $format"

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
