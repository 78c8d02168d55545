#!/bin/sh
# What is shipped: the optimised Linux build, `make install` (PREFIX, DESTDIR, soname,
# manual page), the Debian packages (lintian, and each package used from where it was
# unpacked) and the Windows zips, each checked for what it must hold and run from where it
# was put. Run from the top of the tree after `make build`.
set -u
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
top=$PWD
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
has() { grep -qx "$2" "$1" || fail "$3 lacks $2"; }
version=$(sed -n 's/^project(Quenby VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The release build: no sanitizer runtime, and it runs under a small address-space limit.
R=build/native-release/bin
for f in quenby libquenby.so qbhost; do [ -e "$R/$f" ] || fail "$R/$f missing"; done
ldd "$R/quenby" "$R/libquenby.so" | grep -q 'asan\|ubsan' && fail "the release build links a sanitizer"
mkdir -p "$W/src" && echo hello > "$W/src/a.txt"
(ulimit -v 262144 && "$R/quenby" pack -q "$W/a.dat" "$W/src" && "$R/quenby" test -q "$W/a.dat" >/dev/null) ||
  fail "the release tool under ulimit -v"

# make demo shows the demo, not the build.
make -s demo > "$W/demo" 2>&1 || { fail "make demo"; tail -n 20 "$W/demo" | sed 's/^/    /'; }
grep -qE 'Building|Linking|Built target|make\[' "$W/demo" && fail "make demo prints build lines"
grep -q '^=====' "$W/demo" || fail "make demo printed no demo"

# make install, with a PREFIX and a DESTDIR.
make -s install PREFIX=/opt/qb DESTDIR="$W/root" >/dev/null || fail "make install"
(cd "$W/root" && find . -type f -o -type l | sed 's|^\./||' | sort) > "$W/installed"
for f in opt/qb/bin/quenby opt/qb/lib/libquenby.so opt/qb/lib/libquenby.so.1 opt/qb/share/man/man1/quenby.1 \
         opt/qb/include/quenby.h opt/qb/lib/pkgconfig/quenby.pc opt/qb/lib/cmake/Quenby/QuenbyConfig.cmake \
         opt/qb/share/doc/quenby/reference.md opt/qb/share/doc/quenby/format.md opt/qb/share/doc/quenby/LICENSE; do
  has "$W/installed" "$f" "make install"
done
soname=$(readelf -d "$W/root/opt/qb/lib/libquenby.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libquenby.so.1 ] || fail "soname '$soname'"
"$W/root/opt/qb/bin/quenby" --version | grep -q '^quenby ' || fail "the installed tool does not run"

# The manual page: every command the help lists has its section, the sections a reader
# looks for are there, every environment variable the code reads is explained, and man
# formats it without a complaint and without lines past the margin.
page="$W/root/opt/qb/share/man/man1/quenby.1"
head -1 "$page" | grep -q '^\.TH QUENBY 1 ' || fail "quenby.1 is no manual page"
for cmd in $("$R/quenby" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
  grep -qx ".SS $cmd" "$page" || fail "quenby.1 lacks the command $cmd"
done
for section in NAME SYNOPSIS DESCRIPTION COMMANDS '"EXIT STATUS"' ENVIRONMENT FILES EXAMPLES; do
  grep -qx ".SH $section" "$page" || fail "quenby.1 lacks the section $section"
done
# Read by name, or through a helper that is handed the name (QUENBY_SHORTDATE).
variables=$(grep -rhoE '(GetEnv|getenv)\("[A-Za-z_]+"|"QUENBY_[A-Z_]+"' --include='*.cpp' base platform \
              services archive integrity codec entry packager tools | sed 's/.*("//; s/"//g' | sort -u)
[ -n "$variables" ] || fail "no environment variable found in the code"
environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
for v in $variables; do
  printf '%s\n' "$environment" | grep -qi "^\\\\fB.*$v" || fail "quenby.1's ENVIRONMENT lacks $v"
done
if command -v man >/dev/null; then
  complaints=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
  [ -z "$complaints" ] || fail "man reports: $complaints"
  # Only the examples are set as they are; everything else is filled.
  long=$(MANWIDTH=80 man -l "$page" 2>/dev/null | awk 'length > 80' | grep -v 'e\.g\. 1 ')
  [ -z "$long" ] || fail "quenby.1 has lines past the margin: $long"
fi

# make package: the four packages and the debug symbols of the two with binaries, lintian
# clean, dependencies that apt resolves here, each package's own files.
rm -f build/*.deb
make -s package >/dev/null || fail "make package"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for p in libquenby1 libquenby-dev quenby libquenby1-dbgsym quenby-dbgsym; do
  [ -f "build/${p}_${version}_$arch.deb" ] || fail "make package made no $p"
done
[ -f "build/python3-quenby_${version}_all.deb" ] || fail "make package made no python3-quenby"
[ -z "$(find . -maxdepth 1 \( -name '*.deb' -o -name '*.changes' \))" ] || fail "make package wrote beside the tree"
[ "$(ls ../*.deb ../quenby_*.changes 2>/dev/null)" = "" ] || fail "make package wrote into the tree's parent folder"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning build/*.deb > "$W/lintian" 2>&1 || { fail "lintian"; sed 's/^/    /' "$W/lintian"; }
else
  fail "lintian is not installed"
fi
contents() { dpkg-deb --contents "build/$1" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort > "$W/$1.list"; }
expect() {
  deb=$1; shift
  contents "$deb"
  for f in "$@"; do has "$W/$deb.list" "$f" "$deb"; done
}
L=usr/lib/$multiarch
expect "libquenby1_${version}_$arch.deb" $L/libquenby.so.1 $L/libquenby.so.1.0.0 \
  usr/share/doc/libquenby1/copyright usr/share/doc/libquenby1/changelog.gz
expect "libquenby-dev_${version}_$arch.deb" usr/include/quenby.h $L/libquenby.so $L/pkgconfig/quenby.pc \
  $L/cmake/Quenby/QuenbyConfig.cmake $L/cmake/Quenby/QuenbyTargets.cmake "usr/share/doc/libquenby-dev/reference.md\(.gz\)\?" \
  usr/share/doc/libquenby-dev/copyright
expect "quenby_${version}_$arch.deb" usr/bin/quenby usr/share/man/man1/quenby.1.gz usr/share/doc/quenby/copyright \
  "usr/share/doc/quenby/format.md\(.gz\)\?"
expect "python3-quenby_${version}_all.deb" usr/lib/python3/dist-packages/quenby.py usr/share/doc/python3-quenby/copyright
for p in libquenby1 quenby; do
  contents "$p-dbgsym_${version}_$arch.deb"
  grep -q '^usr/lib/debug/\.build-id/.*\.debug$' "$W/$p-dbgsym_${version}_$arch.deb.list" ||
    fail "$p-dbgsym holds no debug file"
done
lib_deb=build/libquenby1_${version}_$arch.deb
dpkg-deb -I "$lib_deb" triggers 2>/dev/null | grep -qx 'activate-noawait ldconfig' || fail "libquenby1 has no ldconfig trigger"
dpkg-deb -I "$lib_deb" symbols 2>/dev/null | grep -q '^ QbFun1@Base ' || fail "libquenby1 has no symbols file"
dpkg-deb -f "$lib_deb" Depends | grep -q zlib1g || fail "libquenby1 does not depend on zlib1g"
dpkg-deb -f "build/python3-quenby_${version}_all.deb" Depends | grep -q 'libquenby1' || fail "python3-quenby does not depend on libquenby1"
# apt resolves every package's dependencies on this system (a dry run: nothing is installed).
apt-get -s install $(for d in build/*.deb; do echo "$top/$d"; done) > "$W/apt" 2>&1
for p in libquenby1 libquenby-dev quenby python3-quenby; do
  grep -q "^Inst $p " "$W/apt" || { fail "apt-get cannot install $p"; sed 's/^/    /' "$W/apt"; }
done

# The packages unpacked into a root of their own, used as their users use them.
D=$W/deb
for d in build/*.deb; do case "$d" in *-dbgsym_*) ;; *) dpkg-deb -x "$d" "$D" ;; esac; done
export LD_LIBRARY_PATH="$D/$L"
# Built with Debian's hardening: full RELRO, and the tool position-independent.
for f in "$D/usr/bin/quenby" "$D/$L/libquenby.so.1"; do
  readelf -lW "$f" | grep -q GNU_RELRO && readelf -dW "$f" | grep -q 'BIND_NOW\|FLAGS.*NOW' || fail "$f lacks full RELRO"
done
readelf -hW "$D/usr/bin/quenby" | grep -q 'DYN' || fail "the packaged tool is not position-independent"
"$D/usr/bin/quenby" list "$W/a.dat" | grep -q 'a.txt' || fail "the packaged tool does not run"
# A C host built through pkg-config against the packaged library, serving a folder of its
# own through QUENBY_APPDIR; without it, the library's folder holds no archive.
app=$W/app
mkdir -p "$app"
printf '[Quenby]\r\nCheckCrc=0\r\n' > "$app/Syscfg.ini"
: > "$app/Quenby"
# shellcheck disable=SC2046
PKG_CONFIG_PATH=$D/$L/pkgconfig cc -std=c89 -Wall -Werror -o "$W/host" examples/host-c/host_linked.c \
  examples/host-c/session.c $(PKG_CONFIG_PATH=$D/$L/pkgconfig pkg-config --cflags --libs quenby) ||
  fail "the pkg-config host does not build"
ldd "$W/host" | grep -q "$D/$L/libquenby.so.1" || fail "the host did not link the packaged library"
QUENBY_APPDIR=$app "$W/host" examples/scanapp "$W/host.dat" > "$W/host.out" 2>&1 ||
  { fail "the packaged library with QUENBY_APPDIR"; sed 's/^/    /' "$W/host.out"; }
grep -q '^FAIL' "$W/host.out" && { fail "the host's session"; sed 's/^/    /' "$W/host.out"; }
[ -s "$app/~Quenby.txt" ] || fail "the library logged nothing into QUENBY_APPDIR"
"$W/host" examples/scanapp "$W/host2.dat" 2>&1 | grep -q -- '-5006' ||
  fail "without QUENBY_APPDIR the packaged library should answer -5006 (no archive in its folder)"
# The binding from the package, finding the library by its soname.
PYTHONPATH=$D/usr/lib/python3/dist-packages /usr/bin/python3 -c "
import sys, quenby
q = quenby.Library(appdir=sys.argv[1])
assert q.path.startswith(sys.argv[2]), q.path
assert q.string_crc('abc') == '3B893697'
" "$app" "$D/" || fail "python3 -c 'import quenby' from the package"
unset LD_LIBRARY_PATH

# make dist: the Windows zips, twice with the same bytes.
rm -f build/quenby-*-windows*.zip
SOURCE_DATE_EPOCH=1700000000 make -s dist >/dev/null || fail "make dist"
name=quenby-$version-windows
zip=build/$name.zip
debug_zip=build/$name-debug.zip
if [ -f "$zip" ] && [ -f "$debug_zip" ]; then
  cp "$zip" "$W/first.zip" && cp "$debug_zip" "$W/first-debug.zip"
  touch docs/Syscfg.ini  # a newer file on disk changes nothing
  SOURCE_DATE_EPOCH=1700000000 make -s dist >/dev/null || fail "make dist, again"
  cmp -s "$zip" "$W/first.zip" || fail "make dist gave another $zip the second time"
  cmp -s "$debug_zip" "$W/first-debug.zip" || fail "make dist gave another $debug_zip the second time"
  unzip -Z1 "$zip" | sort > "$W/zipped"
  for f in README.txt LICENSE.txt Syscfg.ini include/quenby.h doc/reference.md doc/format.md \
           x86/bin/Quenby.dll x86/bin/quenby.exe x86/bin/qbhost.exe x86/lib/libquenby.dll.a x86/lib/Quenby.lib \
           x64/bin/Quenby.dll x64/bin/quenby.exe x64/bin/qbhost.exe x64/lib/libquenby.dll.a x64/lib/Quenby.lib; do
    has "$W/zipped" "$name/$f" "the zip"
  done
  unzip -Z -T "$zip" | awk 'NR > 2 && $1 ~ /^-/ {print $7}' | sort -u > "$W/times"
  [ "$(cat "$W/times")" = "20231114.221320" ] || fail "zip members' times: $(cat "$W/times")"
  unzip -q "$zip" -d "$W/zip"
  unzip -q "$debug_zip" -d "$W/zip"
  Z=$W/zip/$name
  for f in README.txt LICENSE.txt Syscfg.ini; do
    [ "$(grep -c "$(printf '\r')\$" "$Z/$f")" -eq "$(wc -l < "$Z/$f")" ] || fail "$f has lines without CR LF"
  done
  for a in x86:i686 x64:x86_64; do
    dir=${a%%:*} tools=${a#*:}-w64-mingw32
    for f in Quenby.dll quenby.exe qbhost.exe; do
      "$tools-objdump" -h "$Z/$dir/bin/$f" | grep -q '\.debug_' && fail "$dir/bin/$f is not stripped"
      "$tools-objdump" -h "$Z/$dir/bin/$f" | grep -q '\.gnu_debuglink' || fail "$dir/bin/$f names no debug file"
      "$tools-objdump" -h "$Z/$dir/bin/$f.debug" 2>/dev/null | grep -q '\.debug_line' || fail "no line table for $dir/bin/$f"
    done
    grep -rqa "$top" "$Z/$dir" && fail "$dir holds the build folder's path"
  done
  # The stripped DLL, loaded by the stripped host, with the sample's gate line switched off.
  sed 's/^;CheckCrc=1/CheckCrc=0/' "$Z/Syscfg.ini" > "$Z/x86/bin/Syscfg.ini"
  out=$(cd "$Z" && sh "$top/scripts/wine-run" x86/bin/qbhost.exe x86/bin/Quenby.dll 11 abc "" 2>&1 | tr -d '\r')
  [ "$out" = "0 3B893697" ] || fail "the zip's DLL under Wine answered '$out'"
else
  fail "make dist made no $zip and $debug_zip"
fi

[ $fails -eq 0 ] && echo "all passed"
exit $fails
