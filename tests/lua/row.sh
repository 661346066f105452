#!/usr/bin/env bash
# One row of a Lua test: row.sh LIMIT SCRIPT [OPTIONS], OPTIONS as the script's "-- sandbox:"
# line writes them. The game is ended when it runs past LIMIT seconds, and the row fails saying so.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
limit=$1 script=$2 options=${3:-}
options=${options//\$ROOT/$ROOT}
eval "set -- $options"
cd "$ROOT" || exit 2
status=0
timeout -k 10 "$limit" "$ROOT/run" sandbox "$@" "$script" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "lua $(basename "$script"): the game ran past its time limit of $limit s and was ended"
fi
exit "$status"
