#!/usr/bin/env bash
# luacheck_mods.sh LUACHECK: the release's mod configuration over the example mod and the Lua
# tests, and over a mod outside the repository that finds it as its own .luacheckrc.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
luacheck=$1
mod=$(mktemp -d "${TMPDIR:-/tmp}/quellix-mod.XXXXXX")
trap 'rm -rf "$mod"' EXIT
cp "$ROOT/lua/mod.luacheckrc" "$mod/.luacheckrc"
cp "$ROOT/tests/mod/main.lua" "$mod/"
(cd "$ROOT" && "$luacheck" --formatter plain --config lua/mod.luacheckrc demo/example_mod.lua tests/lua tests/game) &&
  (cd "$mod" && "$luacheck" --formatter plain main.lua)
