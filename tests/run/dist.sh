#!/usr/bin/env bash
# The release as a modder gets it: unpacked, its sums checked, its files laid into a stand-in game
# and the example mod played from its place in the mod tree, with the demo's sample content.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quellix-dist-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
winpath() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }
fail() { echo "$*"; exit 1; }

bin=$work/zip/Meteorite/Binaries/Win64
"$ROOT/run" dist >"$work/dist.log" 2>&1 || { cat "$work/dist.log"; fail "./run dist failed"; }
zip=$ROOT/dist/quellix_map_registry-$(tr -d ' \r\n' <"$ROOT/VERSION").zip
# Built again from the same sources, the release is the same bytes.
first=$(sha256sum "$zip" | cut -c1-64)
"$ROOT/run" dist >"$work/dist-again.log" 2>&1 || { cat "$work/dist-again.log"; fail "./run dist failed the second time"; }
[ "$(sha256sum "$zip" | cut -c1-64)" = "$first" ] || fail "a second ./run dist gave other bytes"
unzip -q "$zip" -d "$work/zip" || fail "cannot unpack $zip"
(cd "$work/zip" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
if [ "$(cd "$work/zip" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)" != \
     "$(cut -c67- "$work/zip/SHA256SUMS")" ]; then
  fail "SHA256SUMS does not list every file of the zip"
fi
for f in Meteorite/Binaries/Win64/quellix_map_registry.dll \
         Meteorite/Binaries/Win64/Mods/QuellixExample/enabled.txt \
         Meteorite/Binaries/Win64/Mods/QuellixExample/Scripts/main.lua \
         Meteorite/Binaries/Win64/Mods/QuellixExample/Scripts/quellix.lua \
         Meteorite/Binaries/Win64/Mods/QuellixExample/Scripts/quellix_exports.meta.lua \
         Meteorite/Binaries/Win64/Mods/QuellixExample/Scripts/game.meta.lua \
         Meteorite/Binaries/Win64/Mods/QuellixExample/.luacheckrc \
         tools/quellix-variant.exe tools/quellix-worlds.exe tools/quellix-signatures.exe tools/variant.schema.json \
         tools/samples/broken.mglo README.md; do
  [ -f "$work/zip/$f" ] || fail "the zip lacks $f"
done
mkdir -p "$work/paks" "$work/mod"
"$ROOT/run" sandbox "$ROOT/demo/sample_content.lua" "$(winpath "$work")" || fail "the sample content was not written"
cp "$work/mod/"* "$bin/Mods/QuellixExample/Scripts/"
"$ROOT/run" sandbox --paks "$work/paks" --mod "$bin" "$ROOT/demo/play_mod.lua" QuellixExample F5 map:Q10 F6 >"$work/play.log" 2>&1 || {
  echo "the example mod failed:"; cat "$work/play.log"; exit 1
}
for line in "open +true" "mount +1" "QuellixRidge known after the mount +true" \
            "scenario add Q10 +added" "scenario place Q10 at 2 +2" "variant staged +true" \
            "not a variant +false, out of data at bit 0" \
            "ready +the next map load starts the Megalo engine with the variant quellix" \
            "status: engine +megalo" "status: scenario +Q10 at 2" \
            "== map Q10: world /Game/Levels/Halo1/Solo/Q10/Q10, engine megalo, variant quellix" \
            "scenario remove Q10 +true" "variant unstaged +true" \
            "unmount \(unmounted, requested\) +1, 1" "QuellixRidge known after the unmount +false"; do
  grep -Eq "^$line" "$work/play.log" || { echo "the example mod did not print: $line"; cat "$work/play.log"; exit 1; }
done
