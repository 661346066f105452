#!/usr/bin/env bash
# ending.sh STATUS RUNS HOW PATTERN...: runs tests/game/ending.lua HOW in a fresh game RUNS times;
# each run must end with STATUS and its output (both streams) hold a line matching each PATTERN.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
want=$1 runs=$2 how=$3; shift 3
log=$(mktemp "${TMPDIR:-/tmp}/quellix-game-test.XXXXXX")
trap 'rm -f "$log"' EXIT
statuses="" failed=0
for _ in $(seq "$runs"); do
  status=0
  (cd "$ROOT" && timeout -k 10 120 ./run sandbox tests/game/ending.lua "$how") >"$log" 2>&1 || status=$?
  statuses+="$status "
  fault=""
  [ "$status" -eq "$want" ] || fault="ended with status $status, not $want"
  for p in "$@"; do
    tr -d '\r' <"$log" | grep -qE "$p" || fault+="${fault:+; }no line matches $p"
  done
  if [ -n "$fault" ]; then
    failed=1
    echo "ending.lua $how: $fault"
    tail -n 20 "$log" | tr -d '\000'
  fi
done
echo "statuses: ${statuses% }"
exit "$failed"
