#!/usr/bin/env bash
# The desktop program's end-to-end test under Wine, on an X server of its own:
#   run_desktop.sh RUNNER PREFIX PROGRAM.exe [ARGS...]
# The build's Wine prefix draws nothing (its graphics driver is the null one, for the tests
# that need no display), so the program runs in a Wine desktop of its own with the X11 driver
# on a private Xvfb, through the build's runner (RUNNER, cmake/wine-test.sh: the persistent
# wineserver, one retry of a hung start). Wine's desktop program does not hand on the test
# program's exit code: the program writes it to TARNLO_RESULT_FILE.
set -uo pipefail
runner=$1
prefix=$2
shift 2
state=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" \
  </dev/null >"$state/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$state"' EXIT
for _ in $(seq 300); do
  [[ -s "$state/display" ]] && break
  sleep 0.1
done
if [[ ! -s "$state/display" ]]; then
  echo "run_desktop: Xvfb did not start" >&2
  cat "$state/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$state/display")"
export TARNLO_RESULT_FILE="$state/result"
"$runner" "$prefix" explorer /desktop=tarnlo-tests,1280x1024,x11 "$@"
if [[ ! -s "$TARNLO_RESULT_FILE" ]]; then
  echo "run_desktop: the test program left no result" >&2
  exit 1
fi
exit "$(tr -dc '0-9' <"$TARNLO_RESULT_FILE")"
