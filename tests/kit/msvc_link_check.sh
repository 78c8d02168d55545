#!/bin/sh
# Quenby.lib with an MSVC-compatible linker (lld-link): a host compiled for the Microsoft
# ABI links against it and calls the DLL under Wine.
# Usage: msvc_link_check.sh BIN_DIR 32|64 RUNNER
set -e
bin=$1 bits=$2 runner=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$bits" = 32 ]; then
  target=i686-pc-windows-msvc machine=x86 dllmachine=i386 exitprocess=ExitProcess@4 kill=-k
else
  target=x86_64-pc-windows-msvc machine=x64 dllmachine=i386:x86-64 exitprocess=ExitProcess kill=
fi
# The one system import the host needs, in the same Microsoft form.
printf 'LIBRARY kernel32.dll\nEXPORTS\n  %s\n' "$exitprocess" > "$work/kernel32.def"
llvm-dlltool -m $dllmachine $kill -d "$work/kernel32.def" -l "$work/kernel32.lib"
clang --target=$target -ffreestanding -fno-builtin -fno-stack-protector -O1 -Wall -Werror \
  -I"$source/include" -c "$source/tests/kit/msvc_host.c" -o "$work/host.obj"
lld-link /nologo /nodefaultlib /entry:Start /subsystem:console /machine:$machine \
  /out:"$work/host.exe" "$work/host.obj" "$bin/Quenby.lib" "$work/kernel32.lib"
cp "$bin/Quenby.dll" "$work/"
printf '[Quenby]\r\nCheckCrc=0\r\n' > "$work/Syscfg.ini"
status=0
$runner "$work/host.exe" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the host linked with Quenby.lib exited with $status"; exit 1; }
echo "ok: linked with Quenby.lib and called QbFun1"
