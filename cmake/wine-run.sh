#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: cmake/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# (the windows build's CMAKE_CROSSCOMPILING_EMULATOR, PREFIX inside its build tree). Wine's debug
# output and its offers to download its .NET and HTML runtimes are off unless the caller set
# WINEDEBUG or WINEDLLOVERRIDES.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
