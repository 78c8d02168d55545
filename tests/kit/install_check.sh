#!/bin/sh
# The Linux library installed from BUILD_DIR into a fresh prefix, then used the two ways a
# developer does: pkg-config, and find_package(Quenby) in the host example's own project.
# Usage: install_check.sh BUILD_DIR [EXTRA_C_FLAGS]  (the flags the library was built with)
set -e
build=$1 cflags=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/quenby.h libquenby.so pkgconfig/quenby.pc cmake/Quenby/QuenbyConfig.cmake \
            cmake/Quenby/QuenbyConfigVersion.cmake cmake/Quenby/QuenbyTargets.cmake; do
  [ -n "$(find "$prefix" -path "*/$file")" ] || fail "nothing installed as $file"
done
libdir=$(dirname "$(find "$prefix" -name libquenby.so)")
# The installed library serves the folder that QUENBY_APPDIR names, not its own.
mkdir "$work/app"
printf '[Quenby]\r\nCheckCrc=0\r\n' > "$work/app/Syscfg.ini"
export QUENBY_APPDIR="$work/app"
example=$source/examples/host-c

# pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion quenby)" = "$(sed -n 's/^project(Quenby VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] \
  || fail "quenby.pc has the wrong version"
# shellcheck disable=SC2046
cc $cflags -std=c89 -pedantic -Wall -Werror $(pkg-config --cflags quenby) -o "$work/host_pc" \
  "$example/host_linked.c" "$example/session.c" $(pkg-config --libs quenby)
LD_LIBRARY_PATH=$libdir "$work/host_pc" "$source/examples/scanapp" "$work/pc.dat" >"$work/pc.out" \
  || { cat "$work/pc.out"; fail "the pkg-config host failed"; }

# find_package(Quenby)
cmake -S "$example" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/host_linked" "$source/examples/scanapp" "$work/cmake.dat" >"$work/cmake.out" \
  || { cat "$work/cmake.out"; fail "the find_package host failed"; }
ldd "$work/consumer/host_linked" | grep -q "$libdir/libquenby.so" || fail "the find_package host did not link the installed library"
echo "ok: installed in $(cd "$prefix" && find . -type f | wc -l) files; pkg-config and find_package hosts ran"
