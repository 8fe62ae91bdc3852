#!/usr/bin/env bash
# The man pages the build made: man formats both without a warning; tarnlo.1
# names exactly the options tarnlo --help lists (its other sections come from
# the tables tarnlo-cli.1 is made from).
#   check_man_pages.sh MAN_DIR [TARNLO]
set -euo pipefail
man_dir=$1
tarnlo=${2:-}
fail() { echo "$*"; exit 1; }
pages=("$man_dir/tarnlo-cli.1")
[[ -z $tarnlo ]] || pages+=("$man_dir/tarnlo.1")
for page in "${pages[@]}"; do
  [[ -f $page.gz ]] || fail "no $page.gz"
  cmp -s "$page" <(gzip -dc "$page.gz") || fail "$page.gz is not $page"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man -l $page: $warnings"
  fi
done
if [[ -n $tarnlo ]]; then
  in_help=$("$tarnlo" --help | grep -E '^  +-' | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  in_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man_dir/tarnlo.1" | grep -E '^\.B' |
    grep -oE -- '\\-\\-[a-z][a-z-]*' | sed 's/\\-/-/g' | sort -u)
  [[ "$in_help" == "$in_page" ]] ||
    fail "tarnlo --help lists $(echo $in_help), tarnlo.1 $(echo $in_page)"
fi
echo "man pages checked: ${pages[*]##*/}"
