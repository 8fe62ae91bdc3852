#!/usr/bin/env bash
# The Windows installer under Wine, silently: installer_test.sh PREFIX SETUP.exe PROGRAM...
# (PROGRAM...: the programs the installer holds, tarnlo.exe and tarnlo-cli.exe where it is built)
# It installs into Program Files with the Start-menu shortcut, the ".kpx" type opening in
# Tarnlo and the entry in the installed programs; the uninstaller takes all of it away again.
# The prefix is the build's test prefix, whose wineserver the test run keeps.
set -uo pipefail
# No menu entries on the host for the shortcut (Wine's winemenubuilder would write them into
# the user's ~/.local/share).
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
setup=$2
shift 2
[[ $# -gt 0 ]] || set -- tarnlo.exe
programs=("$@")
folder="$WINEPREFIX/drive_c/Program Files/Tarnlo"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarnlo.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnlo'
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
value() { timeout 60 wine reg query "$1" ${2:+/v "$2"} </dev/null 2>/dev/null | tr -d '\r'; }
# The uninstaller hands over to a copy of itself and returns at once: what it removes goes a
# moment later.
eventually() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

if [[ -e "$folder" ]]; then
  echo "installer_test: a Tarnlo from before is in the prefix: removed first"
  timeout 120 wine "C:\\Program Files\\Tarnlo\\uninstall.exe" /S </dev/null >/dev/null 2>&1
  eventually test ! -e "$folder/tarnlo.exe"
  rm -rf "$folder"
fi

# Their output away: a process they leave behind for a moment must not hold the test's.
timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the installer's exit code"
for file in "${programs[@]}" README.txt LICENSE.txt uninstall.exe; do
  [[ -f "$folder/$file" ]] || fail "$file is not in Program Files\\Tarnlo"
done
[[ -f "$shortcut" ]] || fail "no Start-menu shortcut"
value "$uninstall_key" DisplayName | grep -q 'DisplayName.*REG_SZ.*Tarnlo$' ||
  fail "no entry in the installed programs"
value "$uninstall_key" UninstallString | grep -qF '"C:\Program Files\Tarnlo\uninstall.exe"' ||
  fail "the entry's uninstall command"
value 'HKLM\Software\Classes\.kpx' | grep -q 'REG_SZ.*Tarnlo.Package' || fail ".kpx is not Tarnlo's"
value 'HKLM\Software\Classes\Tarnlo.Package\shell\open\command' |
  grep -qF '"C:\Program Files\Tarnlo\tarnlo.exe" "%1"' || fail ".kpx does not open in tarnlo.exe"
echo "installed: $(ls "$folder" | tr '\n' ' ')"

timeout 120 wine "C:\\Program Files\\Tarnlo\\uninstall.exe" /S </dev/null >/dev/null 2>&1 ||
  fail "the uninstaller's exit code"
eventually test ! -e "$folder" || fail "Program Files\\Tarnlo is still there: $(ls "$folder" 2>&1)"
eventually test ! -e "$shortcut" || fail "the shortcut is still there"
eventually bash -c "! timeout 60 wine reg query '$uninstall_key' </dev/null >/dev/null 2>&1" ||
  fail "the installed programs' entry is still there"
if value 'HKLM\Software\Classes\.kpx' | grep -q 'Tarnlo.Package'; then fail ".kpx still names Tarnlo"; fi
if timeout 60 wine reg query 'HKLM\Software\Classes\Tarnlo.Package' </dev/null >/dev/null 2>&1; then
  fail "the Tarnlo.Package type is still there"
fi
echo "uninstalled"
exit $((failures > 0))
