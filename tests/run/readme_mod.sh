#!/usr/bin/env bash
# The README's own mod ("A mod of your own, on the library") run as the README says to run it:
# every line its comments promise (`--> TEXT`) is printed, in that order. Tabs between printed
# values count as one blank.
# usage: readme_mod.sh ROOT (with the build in ROOT/build); prints what differs.
set -uo pipefail
ROOT=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quellix-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The lua block that follows the shell block naming main.lua, and the command line in that shell block.
awk '/^# write \/tmp\/mine\/Mods\/MyMod\/Scripts\/main.lua/ { found = 1 }
     found && /^```lua$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$ROOT/README.md" > "$work/main.lua"
play=$(awk '/^# write \/tmp\/mine\/Mods\/MyMod\/Scripts\/main.lua/ { getline; print; exit }' "$ROOT/README.md")
[ -s "$work/main.lua" ] && [ -n "$play" ] || { echo "the README has no mod block after its main.lua line"; exit 1; }

mine=$work/mine
mkdir -p "$mine/Mods/MyMod/Scripts" && : > "$mine/Mods/MyMod/enabled.txt"
cp "$ROOT/lua/quellix.lua" "$ROOT/demo/variant.mglo" "$mine/Mods/MyMod/Scripts/"
cp "$work/main.lua" "$mine/Mods/MyMod/Scripts/main.lua"
# The README's command, with its folder and its ./run.
play=${play//\/tmp\/mine/$mine}
play=${play//.\/run/$ROOT/run}
play=${play//demo\//$ROOT/demo/}
status=0
out=$(cd "$ROOT" && eval "$play" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then echo "the README's mod exited $status:"; printf '%s\n' "$out" | tail -n 20; exit 1; fi

# Each promised line, in order, among the lines printed.
printed=$(printf '%s\n' "$out" | tr -d '\r' | tr '\t' ' ')
rest=$printed
faults=0
while IFS= read -r wanted; do
  at=$(printf '%s\n' "$rest" | grep -nxF -- "$wanted" | head -n 1 | cut -d: -f1)
  if [ -z "$at" ]; then
    echo "the README promises \"$wanted\"; the run printed (from there on):"
    printf '%s\n' "$rest" | head -n 20 | sed 's/^/    /'
    faults=$((faults + 1))
    break
  fi
  rest=$(printf '%s\n' "$rest" | tail -n +"$((at + 1))")
done < <(sed -n 's/.*--> \(.*\)$/\1/p' "$work/main.lua")
[ "$(sed -n 's/.*--> \(.*\)$/\1/p' "$work/main.lua" | wc -l)" -ge 5 ] || { echo "the README's mod promises fewer than 5 lines"; exit 1; }
exit $((faults > 0))
