#!/usr/bin/env bash
# fuzz_run.sh TARGET SEEDS [SECONDS]: one fuzz target for SECONDS (QUELLIX_FUZZ_SECONDS, or 5),
# from its seeds and a fresh corpus that is gone afterwards.
set -uo pipefail
target=$1 seeds=$2 seconds=${3:-${QUELLIX_FUZZ_SECONDS:-5}}
corpus=$(mktemp -d "${TMPDIR:-/tmp}/quellix-fuzz.XXXXXX")
trap 'rm -rf "$corpus"' EXIT
"$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "$seeds" 2>&1 |
  tail -n 40
exit "${PIPESTATUS[0]}"
