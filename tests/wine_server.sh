#!/usr/bin/env bash
# wine_server.sh start|stop: one Wine server for a whole test run, in the project's prefix.
# start: a server that stays when its last game ends, and the prefix's own processes started
# with no output of the test's attached, so that nothing CTest reads stays open.
# stop: the server ends, and every Wine process of the prefix with it.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=$ROOT/build/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
case ${1:-} in
  start)
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
  *) echo "usage: wine_server.sh start|stop" >&2; exit 2 ;;
esac
