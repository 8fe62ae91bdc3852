#!/usr/bin/env bash
# The bash completion of tarnlo-cli driven as bash drives it: the line is cut
# into COMP_WORDS at blanks and at readline's word breaks (a device text's
# colon, the "=" of --opt=value), the completion runs, and its one reply
# replaces what follows the line's last break, as readline does. Device texts
# with a colon complete without doubling, --opt=value completes like
# --opt value, and hid: offers only the nodes that are there.
#   check_completion.sh COMPLETION TARNLO_CLI
set -euo pipefail
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cli=$2
[[ -f /usr/share/bash-completion/bash_completion ]] || { echo "bash-completion is not installed: not run"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/nodes" "$work/none" "$work/here/drive"
ln -s "$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")" "$work/bin/tarnlo-cli"
touch "$work/here/demo.img" "$work/nodes/hidraw0" "$work/nodes/hidraw3"

cd "$work/here"
PATH="$work/bin:$PATH" NODES="$work/nodes" NONE="$work/none" bash --norc -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  breaks=${COMP_WORDBREAKS//[[:space:]]/}
  # The line after one press of TAB: with one reply the line completed, with
  # several the replies, with none "(none)".
  tab() {
    local line=$1 word="" c i
    local -a w=()
    for ((i = 0; i < ${#line}; i++)); do
      c=${line:i:1}
      if [[ $c == " " ]]; then
        [[ -n $word ]] && w+=("$word")
        word=""
      elif [[ $breaks == *"$c"* ]]; then
        [[ -n $word ]] && w+=("$word")
        w+=("$c")
        word=""
      else
        word+=$c
      fi
    done
    [[ -n $word || $line == *" " ]] && w+=("$word")
    COMP_WORDS=("${w[@]}")
    COMP_CWORD=$((${#w[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _tarnlo_cli
    local typed=${line##*[ $breaks]}
    if [[ ${#COMPREPLY[@]} -eq 0 ]]; then
      echo "(none)"
    elif [[ ${#COMPREPLY[@]} -eq 1 ]]; then
      echo "${line%"$typed"}${COMPREPLY[0]}"
    else
      printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ \$/\n/"
    fi
  }
  tab "tarnlo-cli up"
  tab "tarnlo-cli update --pack"
  tab "tarnlo-cli info --device sim-h"
  tab "tarnlo-cli info --device ai"
  tab "tarnlo-cli info --device=sim-h"
  tab "tarnlo-cli info --device sim-hid:de"
  tab "tarnlo-cli info --device=sim-hid:de"
  tab "tarnlo-cli update --device sim-disk:dr"
  tab "tarnlo-cli update --package=de"
  tab "tarnlo-cli backup -o de"
  tab "tarnlo-cli update --backup=de"
  tab "tarnlo-cli -v --log-file de"
  tab "tarnlo-cli scan -d sim-h"
  tab "tarnlo-cli check --erase-default "
  tab "tarnlo-cli settings --time-zone="
  tab "tarnlo-cli inspect --json de"
  _tarnlo_cli_dev=$NONE
  tab "tarnlo-cli info --device hid:"
  _tarnlo_cli_dev=$NODES
  tab "tarnlo-cli info --device hid:"
  tab "tarnlo-cli info --device=hid:$NODES/hidraw3"
  tab "tarnlo-cli "
' _ "$completion" >"$work/all"
# The last reply is every command offered: each must be one tarnlo-cli takes (a
# wrapped summary in the help's list is no command).
head -n -1 "$work/all" >"$work/offered"
for name in $(tail -n 1 "$work/all"); do
  [[ $name == help ]] || "$cli" "$name" --help >/dev/null 2>&1 ||
    { echo "the completion offers '$name', which is no command"; exit 1; }
done

# What an option's value is comes from the help's placeholder: each one the
# help shows must be one the completion knows what to offer for.
PATH="$work/bin:$PATH" bash --norc -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  set -e
  for c in $(_tarnlo_cli_commands tarnlo-cli); do
    for o in $(_tarnlo_cli_options tarnlo-cli "$c"); do
      v=$(_tarnlo_cli_value tarnlo-cli "$c" "$o")
      [[ -n $v && $(_tarnlo_cli_value_kind "$v") == unknown ]] && echo "$c $o $v"
    done
  done
  true
' _ "$completion" >"$work/unknown"
if [[ -s $work/unknown ]]; then
  echo "values whose placeholder the completion does not know (command, option, placeholder):"
  cat "$work/unknown"
  exit 1
fi

cat >"$work/expected" <<END
tarnlo-cli update
--package --package-version
tarnlo-cli info --device sim-hid:
tarnlo-cli info --device ait:
tarnlo-cli info --device=sim-hid:
tarnlo-cli info --device sim-hid:demo.img
tarnlo-cli info --device=sim-hid:demo.img
tarnlo-cli update --device sim-disk:drive
tarnlo-cli update --package=demo.img
tarnlo-cli backup -o demo.img
tarnlo-cli update --backup=demo.img
tarnlo-cli -v --log-file demo.img
tarnlo-cli scan -d sim-hid:
(none)
(none)
tarnlo-cli inspect --json demo.img
(none)
$work/nodes/hidraw0 $work/nodes/hidraw3
tarnlo-cli info --device=hid:$work/nodes/hidraw3
END
if ! diff -u "$work/expected" "$work/offered"; then
  echo "the completion offered other lines than the ones expected (above)"
  exit 1
fi
echo "completion checked: $(wc -l <"$work/expected") lines"
