#!/bin/sh
# scripts/install-deps as a user with sudo: every call that changes the system goes
# through sudo. The system commands are stand-ins that record how they were called.
set -u
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
mkdir "$W/bin"
stub() { printf '#!/bin/sh\n%s\n' "$2" > "$W/bin/$1" && chmod +x "$W/bin/$1"; }
stub id 'echo 1000'
stub dpkg-query 'exit 1'
stub dpkg 'echo "dpkg $*" >> "$LOG"; [ "$1" = --print-foreign-architectures ] && exit 0; [ -n "${AS_ROOT:-}" ] || exit 2'
stub apt-get 'echo "apt-get $*" >> "$LOG"; [ -n "${AS_ROOT:-}" ] || exit 100'
stub sudo 'echo "sudo $1" >> "$LOG"; AS_ROOT=1 exec "$@"'
LOG="$W/log" PATH="$W/bin:$PATH" sh "$(dirname "$0")/../../scripts/install-deps" || fail "install-deps stopped"
grep -q '^dpkg --add-architecture i386$' "$W/log" || fail "no dpkg --add-architecture"
grep -q '^apt-get install ' "$W/log" || fail "no apt-get install"
# Each change is preceded by its sudo.
awk '/^(dpkg --add|apt-get)/ && prev !~ /^sudo / {bad = 1} {prev = $0} END {exit bad}' "$W/log" ||
  fail "a change ran without sudo: $(cat "$W/log")"
[ $fails -eq 0 ] && echo "all passed"
exit $fails
