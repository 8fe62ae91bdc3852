#!/usr/bin/env bash
# The windows build's test runner under Wine.
#   wine-test.sh --start PREFIX    makes the prefix when it is missing and starts its wineserver,
#                                  persistent, for the whole test run
#   wine-test.sh --stop PREFIX     stops that server
#   wine-test.sh PREFIX PROGRAM.exe [ARGS...]
#                                  runs one test program. About one Wine start in 700 hangs
#                                  before the program's first line: a run that shows nothing
#                                  within TARNLO_WINE_START_SECONDS (45) is ended and started
#                                  once more.
set -uo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

case "${1:-}" in
  --start)
    export WINEPREFIX=$2
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      echo "wine-test: making the prefix $WINEPREFIX"
      wine wineboot.exe --init </dev/null >/dev/null 2>&1 || exit 1
      wineserver -w
    fi
    # Detached from this script's output, which CTest waits on.
    wineserver -p </dev/null >/dev/null 2>&1
    exit 0
    ;;
  --stop)
    export WINEPREFIX=$2
    wineserver -k 2>/dev/null
    exit 0
    ;;
esac

export WINEPREFIX=$1
shift
limit=$(( ${TARNLO_WINE_START_SECONDS:-45} * 10 ))
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  : >"$out"
  wine "$@" >"$out" 2>&1 &
  pid=$!
  waited=0
  while [[ ! -s "$out" ]] && kill -0 "$pid" 2>/dev/null && (( waited < limit )); do
    sleep 0.1
    waited=$((waited + 1))
  done
  if [[ ! -s "$out" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "wine-test: $(basename "$1") showed nothing in ${TARNLO_WINE_START_SECONDS:-45} s" \
         "(a hung Wine start), attempt $attempt" >&2
    continue
  fi
  tail -n +1 -f --pid="$pid" "$out" &
  follower=$!
  wait "$pid"
  status=$?
  wait "$follower"
  exit "$status"
done
echo "wine-test: $(basename "$1") did not start" >&2
exit 1
