#!/usr/bin/env bash
# profile.sh stage|fresh|beside: tests/game/profile.lua in a fresh game ("beside": a staging run
# and a fresh one at once), with a variant an old run left in the prefix's own profile present.
# "stage" also fails when the run wrote anything into the prefix's profile.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINEPREFIX=$ROOT/build/wineprefix
how=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quellix-profile-test.XXXXXX")
user=${USER:-$(id -un)} planted=""
stale=$WINEPREFIX/drive_c/users/$user/AppData/Local/Meteorite/Saved/BlamData/HotReload/quellix.mglo
cleanup() { rm -rf "$work"; [ -z "$planted" ] || rm -f "$planted"; }
trap cleanup EXIT
if [ ! -e "$stale" ]; then
  mkdir -p "$(dirname "$stale")" && cp "$ROOT/tests/simulation/data/smallest.mglo" "$stale" && planted=$stale
fi
game() { # profile.lua's argument, log
  (cd "$ROOT" && timeout -k 10 120 ./run sandbox tests/game/profile.lua "$1") >"$2" 2>&1
}
status=0
case $how in
  stage)
    touch "$work/marker"
    game stage "$work/stage.log" || status=1
    changed=$(find "$WINEPREFIX/drive_c/users" -newer "$work/marker" -type f 2>/dev/null | head -n 5)
    [ -z "$changed" ] || { status=1; echo "written to the prefix's profile: $changed"; }
    ;;
  fresh) game fresh "$work/fresh.log" || status=1 ;;
  beside)
    game stage "$work/stage.log" & staging=$!
    game fresh "$work/fresh.log" || status=1
    wait "$staging" || status=1
    ;;
  *) echo "usage: profile.sh stage|fresh|beside"; exit 2 ;;
esac
if [ "$status" -ne 0 ]; then
  for log in "$work"/*.log; do echo "== $(basename "$log")"; tail -n 20 "$log" | tr -d '\000'; done
fi
exit "$status"
