#!/usr/bin/env bash
# patched.sh TOOL TOOL.exe: records made from the Steam stand-in's executable by TOOL serve the
# patched stand-in; without them it is refused; TOOL and TOOL.exe check find its own addresses.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$1 tool_exe=$2
script=$ROOT/tests/signatures/patched_game.lua
work=$(mktemp -d "${TMPDIR:-/tmp}/quellix-signatures.XXXXXX")
trap 'rm -rf "$work"' EXIT
winpath() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "$*"; exit 1; }
sandbox() { timeout -k 10 300 "$ROOT/run" sandbox "$@"; }

mkdir -p "$work/mod"
cp "$ROOT/lua/quellix.lua" "$ROOT/demo/variant.mglo" "$work/mod/"
sandbox --mod "$work/mod" "$script" write "$(winpath "$work")\\steam.exe" >/dev/null || fail "the Steam executable was not written"
timeout 300 "$tool" make "$work/steam.exe" >"$work/quellix_builds.txt" || fail "make failed"
rm -f "$work/steam.exe"
cat "$work/quellix_builds.txt"
sandbox --build patched --mod "$work/mod" "$script" refused || fail "without the file, the patched game was not refused"
sandbox --build patched --mod "$work/mod" "$script" write "$(winpath "$work")\\patched.exe" | tr -d '\r' >"$work/entries" ||
  fail "the patched executable was not written"
timeout 300 "$tool" check "$work/patched.exe" "$work/quellix_builds.txt" >"$work/check.txt" || { cat "$work/check.txt"; fail "check failed"; }
timeout 300 wine "$tool_exe" check "$(winpath "$work/patched.exe")" "$(winpath "$work/quellix_builds.txt")" | tr -d '\r' \
  >"$work/check.exe.txt" || { cat "$work/check.exe.txt"; fail "check.exe failed"; }
rm -f "$work/patched.exe"
[ "$(wc -l <"$work/entries")" -eq 11 ] || { cat "$work/entries"; fail "the stand-in gave no entry points"; }
while IFS= read -r line; do
  grep -qxF "$line" "$work/check.txt" || { cat "$work/check.txt"; fail "check did not print:$line"; }
  grep -qxF "$line" "$work/check.exe.txt" || { cat "$work/check.exe.txt"; fail "check.exe did not print:$line"; }
done <"$work/entries"
cp "$work/quellix_builds.txt" "$work/mod/"
sandbox --build patched --mod "$work/mod" "$script" served "quellix_builds.txt:3" || fail "the patched game was not served"
# The simulation updated too: its record, all signatures, beside the executable's.
cat "$ROOT/tests/signatures/moved_simulation.txt" >>"$work/mod/quellix_builds.txt"
sandbox --build patched --simulation moved --mod "$work/mod" "$script" served "quellix_builds.txt:3" moved ||
  fail "the patched game with the moved simulation was not served"
# The README's example of a simulation record: the record alone, the engine switch on the moved build.
mkdir -p "$work/records" && cp "$ROOT/tests/signatures/moved_simulation.txt" "$work/records/quellix_builds.txt"
sandbox --simulation moved --mod "$work/records" "$ROOT/tests/signatures/moved_engine.lua" | tr -d '\r' >"$work/moved.txt" ||
  { cat "$work/moved.txt"; fail "the moved simulation was not served by its record alone"; }
grep -qxF 'megalo: the simulation is served by the record "Moved simulation" of quellix_builds.txt:4' "$work/moved.txt" &&
  grep -qxF 'megalo: ON: the next map load starts the Megalo engine (8 sites)' "$work/moved.txt" ||
  { cat "$work/moved.txt"; fail "the README's lines were not printed"; }
