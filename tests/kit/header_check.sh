#!/bin/sh
# include/quenby.h compiles without a warning as C89, as C++ and with both mingw compilers,
# and a 32-bit caller references the stdcall symbol the import libraries provide.
set -e
source=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
use=$source/tests/kit/header_use.c
flags="-Wall -Wextra -pedantic -Werror -I$source/include -c"
gcc -std=c89 $flags -x c "$use" -o "$out/c89.o"
g++ -std=c++98 $flags -x c++ "$use" -o "$out/cxx98.o"
g++ -std=c++17 $flags -x c++ "$use" -o "$out/cxx17.o"
for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
  $triple-gcc-posix -std=c89 $flags -x c "$use" -o "$out/$triple-c.o"
  $triple-g++-posix $flags -x c++ "$use" -o "$out/$triple-cxx.o"
done
i686-w64-mingw32-nm "$out/i686-w64-mingw32-c.o" | grep -q ' U _QbFun1@12$' || { echo "FAIL: no _QbFun1@12"; exit 1; }
x86_64-w64-mingw32-nm "$out/x86_64-w64-mingw32-c.o" | grep -q ' U QbFun1$' || { echo "FAIL: no QbFun1"; exit 1; }
nm "$out/cxx17.o" | grep -q ' U QbFun1$' || { echo "FAIL: C++ callers do not see C linkage"; exit 1; }
echo "ok"
