#!/bin/sh
# The Wine tests of one build tree share one X display and one Wine prefix.
#   wine_session.sh setup STATE HELPER   starts Xvfb (when none runs) and a persistent
#                                        wineserver, makes the prefix when it is missing (the
#                                        first time in a build tree: tens of seconds) and checks
#                                        that HELPER runs in it
#   wine_session.sh cleanup STATE        ends the wineserver (and every program in the prefix)
#                                        and Xvfb; the prefix stays for the next run
set -eu
action=$1
state=$2
export WINEPREFIX="$state/xdg/tarnlo/wine" WINEDEBUG=-all

case $action in
setup)
  helper=$3
  mkdir -p "$WINEPREFIX"
  pid=$(cat "$state/xvfb.pid" 2>/dev/null || true)
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null || [ ! -s "$state/display" ]; then
    rm -f "$state/display" "$state/display.number"
    # Xvfb picks a free display and writes its number to descriptor 3; nothing of it stays on
    # this script's output, so CTest does not wait for it.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display.number" \
      </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    i=0
    while [ ! -s "$state/display.number" ]; do
      i=$((i + 1))
      if [ $i -gt 300 ]; then
        echo "Xvfb did not start:" >&2
        cat "$state/xvfb.log" >&2
        exit 1
      fi
      sleep 0.1
    done
    echo ":$(tr -d '\n' <"$state/display.number")" >"$state/display"
  fi
  DISPLAY=$(cat "$state/display")
  export DISPLAY
  # A server that stays between the tests, so that each Wine start is warm.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  begin=$(date +%s)
  if ! printf 'quit\n' | WINEDLLOVERRIDES="mscoree=;mshtml=" timeout 300 wine "$helper" \
    >"$state/helper.out" 2>"$state/wine.log" ||
    ! grep -q "ready tarnlo-toolwin 1" "$state/helper.out"; then
    echo "the window helper did not run under Wine:" >&2
    cat "$state/wine.log" >&2
    exit 1
  fi
  echo "Wine session on $DISPLAY, prefix $WINEPREFIX, ready in $(($(date +%s) - begin)) s"
  ;;
cleanup)
  wineserver -k 2>/dev/null || true
  pid=$(cat "$state/xvfb.pid" 2>/dev/null || true)
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -f "$state/xvfb.pid" "$state/display" "$state/display.number"
  ;;
*)
  echo "usage: wine_session.sh setup STATE HELPER | cleanup STATE" >&2
  exit 2
  ;;
esac
