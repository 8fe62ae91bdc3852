#!/usr/bin/env bash
# The installed layout: cmake --install into a scratch root puts tarnlo-cli,
# the udev rule, the man page and the bash completion where they belong; the
# installed program runs; the man page (gzipped) formats without a warning; the
# completion offers the commands and a command's options. About a second.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

for f in usr/bin/tarnlo-cli usr/lib/udev/rules.d/60-tarnlo.rules \
         usr/share/man/man1/tarnlo-cli.1.gz usr/share/bash-completion/completions/tarnlo-cli; do
  [[ -f "$root/$f" ]] || { echo "not installed: /$f"; exit 1; }
done

version=$("$root/usr/bin/tarnlo-cli" --version | head -n 1)
[[ "$version" == "tarnlo-cli "*" (brand "* ]] || { echo "installed program: $version"; exit 1; }
number=$(echo "$version" | cut -d' ' -f2)
zcat "$root/usr/share/man/man1/tarnlo-cli.1.gz" | grep -q "\"Tarnlo $number\"" ||
  { echo "the man page does not carry the program's version $number"; exit 1; }

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man -l --warnings "$root/usr/share/man/man1/tarnlo-cli.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || { echo "man -l: $warnings"; exit 1; }
  MANWIDTH=80 man -l "$root/usr/share/man/man1/tarnlo-cli.1.gz" 2>/dev/null | grep -q "DEVICE TEXTS" ||
    { echo "man -l shows no DEVICE TEXTS section"; exit 1; }
fi

if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  offered=$(PATH="$root/usr/bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    try() { COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMPREPLY=(); _tarnlo_cli; echo "${COMPREPLY[*]}"; }
    try tarnlo-cli up
    try tarnlo-cli update --sk
    try tarnlo-cli info --device sim-h
    try tarnlo-cli info --device ai' _ "$root/usr/share/bash-completion/completions/tarnlo-cli")
  expected=$'update\n--skip-same\nsim-hid:\nait:'
  [[ "$offered" == "$expected" ]] || { echo "completion offered:"; echo "$offered"; exit 1; }
fi
echo "installed layout checked"
