#!/bin/sh
# What is shipped: the optimised Linux build, `make install` (PREFIX, DESTDIR, soname,
# manual page), the Debian package and the Windows zip, each checked for what it must hold
# and run from where it was put. Run from the top of the tree after `make build`.
set -u
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
has() { grep -qx "$2" "$1" || fail "$3 lacks $2"; }
# Files that the other parts of the kit add, once they are there.
kit_files() {
  [ -f include/quenby.h ] && echo "$1/include/quenby.h"
  [ -f docs/reference.md ] && echo "$2/reference.md"
  return 0
}

# The release build: no sanitizer runtime, and it runs under a small address-space limit.
R=build/native-release/bin
for f in quenby libquenby.so qbhost; do [ -e "$R/$f" ] || fail "$R/$f missing"; done
ldd "$R/quenby" "$R/libquenby.so" | grep -q 'asan\|ubsan' && fail "the release build links a sanitizer"
mkdir -p "$W/src" && echo hello > "$W/src/a.txt"
(ulimit -v 262144 && "$R/quenby" pack -q "$W/a.dat" "$W/src" && "$R/quenby" test -q "$W/a.dat" >/dev/null) ||
  fail "the release tool under ulimit -v"

# make install, with a PREFIX and a DESTDIR.
make -s install PREFIX=/opt/qb DESTDIR="$W/root" >/dev/null || fail "make install"
(cd "$W/root" && find . -type f -o -type l | sed 's|^\./||' | sort) > "$W/installed"
for f in opt/qb/bin/quenby opt/qb/lib/libquenby.so opt/qb/lib/libquenby.so.1 opt/qb/share/man/man1/quenby.1 \
         opt/qb/include/quenby.h opt/qb/lib/pkgconfig/quenby.pc opt/qb/lib/cmake/Quenby/QuenbyConfig.cmake \
         $(kit_files opt/qb opt/qb/share/doc/quenby); do
  has "$W/installed" "$f" "make install"
done
soname=$(readelf -d "$W/root/opt/qb/lib/libquenby.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libquenby.so.1 ] || fail "soname '$soname'"
"$W/root/opt/qb/bin/quenby" --version | grep -q '^quenby ' || fail "the installed tool does not run"
# The page is the help: every command it lists has its section.
page="$W/root/opt/qb/share/man/man1/quenby.1"
head -1 "$page" | grep -q '^\.TH QUENBY 1 ' || fail "quenby.1 is no manual page"
for cmd in $("$R/quenby" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
  grep -qx ".SS $cmd" "$page" || fail "quenby.1 lacks the command $cmd"
done
grep -q '^\.SH "EXIT STATUS"' "$page" || fail "quenby.1 lacks the exit statuses"
if command -v man >/dev/null; then
  man -l "$page" 2>&1 >/dev/null | grep -q . && fail "man reports: $(man -l "$page" 2>&1 >/dev/null)"
fi

# make package: the same files under /usr, and a package that installs and runs.
rm -f build/quenby_*.deb
make -s package >/dev/null || fail "make package"
deb=$(ls build/quenby_*_amd64.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
  dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort > "$W/packaged"
  for f in usr/bin/quenby usr/lib/libquenby.so.1 usr/lib/libquenby.so.1.0.0 usr/share/man/man1/quenby.1 \
           usr/include/quenby.h usr/lib/pkgconfig/quenby.pc \
           $(kit_files usr usr/share/doc/quenby); do
    has "$W/packaged" "$f" "the package"
  done
  for field in Package Version Architecture Depends Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
  done
  dpkg-deb -f "$deb" Depends | grep -q zlib1g || fail "the package does not depend on zlib1g"
  # apt resolves its dependencies on this system (a dry run: nothing is installed).
  apt-get -s install "$PWD/$deb" 2>&1 | grep -q '^Inst quenby ' || fail "apt-get cannot install $deb"
  dpkg-deb -x "$deb" "$W/deb"
  LD_LIBRARY_PATH="$W/deb/usr/lib" "$W/deb/usr/bin/quenby" list "$W/a.dat" | grep -q 'a.txt' ||
    fail "the packaged tool does not run"
else
  fail "make package made no .deb"
fi

# make dist: the Windows zip.
rm -f build/quenby-*-win32.zip
make -s dist >/dev/null || fail "make dist"
zip=$(ls build/quenby-*-win32.zip 2>/dev/null | head -1)
if [ -n "$zip" ]; then
  top=$(basename "$zip" .zip)
  unzip -Z1 "$zip" | sort > "$W/zipped"
  x64=""
  [ -d build/win64 ] && x64="x64/bin/Quenby.dll x64/bin/qbhost.exe x64/lib/libquenby.dll.a x64/lib/Quenby.lib"
  for f in bin/Quenby.dll bin/quenby.exe bin/qbhost.exe include/quenby.h lib/libquenby.dll.a lib/Quenby.lib $x64 \
           $(kit_files . share/doc/quenby); do
    has "$W/zipped" "$top/${f#./}" "the zip"
  done
else
  fail "make dist made no zip"
fi

[ $fails -eq 0 ] && echo "all passed"
exit $fails
