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
# The start also starts the host bridge (tests/support/host_bridge.py), through which the test
# programs run the host's python3 and openssl; each test program finds it in TARNLO_HOST_BRIDGE.
set -uo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
bridge=$(cd "$(dirname "$0")/.." && pwd)/tests/support/host_bridge.py

# The bridge of PREFIX, started when none answers to its state file.
bridge_state() { echo "$(dirname "$1")/host-bridge.state"; }
ensure_bridge() {
  local state
  state=$(bridge_state "$1")
  if [[ -f "$state" ]] && kill -0 "$(cut -d' ' -f3 "$state")" 2>/dev/null; then return 0; fi
  rm -f "$state"
  python3 "$bridge" --start "$state" "$1" </dev/null >/dev/null 2>&1
  for _ in $(seq 100); do [[ -f "$state" ]] && return 0; sleep 0.05; done
  echo "wine-test: the host bridge did not start" >&2
}

case "${1:-}" in
  --start)
    export WINEPREFIX=$2
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      echo "wine-test: making the prefix $WINEPREFIX"
      wine wineboot.exe --init </dev/null >/dev/null 2>&1 || exit 1
      wineserver -w
    fi
    # A removable drive E: over a folder of the build tree (the drive tests' own): the drive
    # letter's link, and its type in the registry, which Wine reads when its server starts.
    drive="$(dirname "$WINEPREFIX")/wine-drive-e"
    mkdir -p "$drive"
    if [[ "$(readlink "$WINEPREFIX/dosdevices/e:")" != "$drive" ]] ||
       ! grep -q '^"e:"="floppy"' "$WINEPREFIX/system.reg"; then
      ln -sfn "$drive" "$WINEPREFIX/dosdevices/e:"
      wine reg add 'HKLM\Software\Wine\Drives' /v e: /d floppy /f </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    # Windows without a display: Wine's null graphics driver (the device window is one).
    if ! grep -q '^"Graphics"="null"' "$WINEPREFIX/user.reg"; then
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    # Detached from this script's output, which CTest waits on.
    wineserver -p </dev/null >/dev/null 2>&1
    ensure_bridge "$WINEPREFIX"
    exit 0
    ;;
  --stop)
    export WINEPREFIX=$2
    wineserver -k 2>/dev/null
    python3 "$bridge" --stop "$(bridge_state "$WINEPREFIX")"
    exit 0
    ;;
esac

export WINEPREFIX=$1
shift
ensure_bridge "$WINEPREFIX"
TARNLO_HOST_BRIDGE=$(cut -d' ' -f1,2 "$(bridge_state "$WINEPREFIX")" 2>/dev/null)
export TARNLO_HOST_BRIDGE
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
