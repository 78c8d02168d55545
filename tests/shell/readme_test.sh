#!/bin/sh
# Every quenby command that README.md and tools/quenby/README.md show in a ```sh block runs
# as shown, in the order shown, from a copy of the source tree's examples, with the
# optimised tool on the PATH. Run from the top of the tree after `make build`.
set -u
top=$(pwd)
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
cp -r examples "$W/examples"
export PATH="$top/build/native-release/bin:$PATH"
fails=0
count=0
for readme in README.md tools/quenby/README.md; do
  awk '/^```sh$/ {on = 1; next} /^```$/ {on = 0} on && /^quenby / {print}' "$readme" > "$W/commands"
  while IFS= read -r line; do
    count=$((count + 1))
    if ! (cd "$W" && sh -c "$line" </dev/null >"$W/out" 2>&1); then
      echo "FAIL ($readme): $line"
      sed 's/^/    /' "$W/out"
      fails=$((fails + 1))
    fi
  done < "$W/commands"
done
# What the comments promise.
(cd "$W" && quenby get ZmData1.dat ScanErr.txt E002) | grep -qx 'Cover open' || { echo "FAIL: get E002"; fails=$((fails + 1)); }
(cd "$W" && quenby check installed/ZmData1.dat) | grep -qx '0 mismatches' || { echo "FAIL: check"; fails=$((fails + 1)); }
[ "$count" -ge 20 ] || { echo "FAIL: only $count commands found"; fails=$((fails + 1)); }
[ $fails -eq 0 ] && echo "all $count README commands ran"
exit $fails
