#!/usr/bin/env bash
# What the kit says when something is not as it should be: each message once, as a user meets it.
# usage: messages.sh ROOT (with the build in ROOT/build); prints each case that says otherwise.
set -uo pipefail
ROOT=$1
RUN=$ROOT/run
work=$(mktemp -d "${TMPDIR:-/tmp}/quellix-messages.XXXXXX")
trap 'rm -rf "$work"' EXIT
faults=0

# A user's mod folder under a long path, as mods often sit: longer than Lua's 60-character names.
mods=$work/a-folder-with-a-rather-long-name/that-holds/the-mods-of-one-user
mkdir -p "$mods/Mods/Quiet/Scripts" "$mods/Mods/Broken/Scripts" "$mods/Mods/Raises/Scripts"
: > "$mods/Mods/Broken/enabled.txt"
: > "$mods/Mods/Raises/enabled.txt"
printf 'local q = \nprint(q)\nlocal = 1\n' > "$mods/Mods/Broken/Scripts/main.lua"
printf 'local function go()\n  error("the mod gave up")\nend\ngo()\n' > "$mods/Mods/Raises/Scripts/main.lua"
printf 'print("quiet")\n' > "$mods/Mods/Quiet/Scripts/main.lua"
mkdir -p "$work/sample/paks" "$work/sample/mod"
sample=$(readlink -f "$work/sample"); sample="Z:${sample//\//\\}"

# status, the line that must appear (fixed text), the command
cases=(
  "2|run: sandbox: unknown option --bild (see ./run sandbox --help)|$RUN sandbox --bild steam x.lua"
  "2|run: demo: unknown option --fast|$RUN demo --fast"
  "2|run: unknown option --test (a command comes first)|$RUN --test"
  "1|no mod folder Nope under $mods/Mods|$RUN sandbox --mod $mods $ROOT/demo/play_mod.lua Nope"
  "1|the mod Quiet is not enabled (no $mods/Mods/Quiet/enabled.txt)|$RUN sandbox --mod $mods $ROOT/demo/play_mod.lua Quiet"
  "1|$mods/Mods/Broken/Scripts/main.lua:3: <name> expected near '='|$RUN sandbox --mod $mods $ROOT/demo/play_mod.lua Broken"
  "1|$mods/Mods/Raises/Scripts/main.lua:2: the mod gave up|$RUN sandbox --mod $mods $ROOT/demo/play_mod.lua Raises"
  "0|wrote $sample\\paks\\pakchunk0-Windows.utoc: a container of 4 file(s), world(s) MainMenu, A10, B40|$RUN sandbox $ROOT/demo/sample_content.lua $sample"
  "0|wrote $sample\\mod\\QuellixRidge_P.pak: a stand-in pak beside its container|$RUN sandbox $ROOT/demo/sample_content.lua $sample"
  "2|quellix-worlds: cannot read the folder $work/nosuch: No such file or directory|$ROOT/build/native/bin/quellix-worlds $work/nosuch"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want line command <<<"$c"
  status=0
  # shellcheck disable=SC2086
  out=$($command 2>&1) || status=$?
  said=0
  # The line alone, or as the game prints a script's error: "game: LINE".
  printf '%s\n' "$out" | tr -d '\r' | grep -qxF -e "$line" -e "game: $line" || said=1
  if [ "$status" -ne "$want" ] || [ "$said" -ne 0 ]; then
    faults=$((faults + 1))
    printf 'FAULT %s\n  wanted status %s and the line: %s\n  got status %s:\n%s\n' "$command" "$want" "$line" \
      "$status" "$(printf '%s\n' "$out" | tail -n 5 | sed 's/^/    /')"
  fi
done
exit $((faults > 0))
