#!/bin/sh
# The desktop program's install: `cmake --install` of the build tree into a
# scratch prefix gives the program, its desktop entry (which must pass
# desktop-file-validate) and its icons; the installed program answers --version.
#   install_test.sh BUILD_DIR SCRATCH
set -eu
build=$1
scratch=$2
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch" >/dev/null
for f in bin/tarnlo share/applications/tarnlo.desktop share/icons/hicolor/scalable/apps/tarnlo.svg \
  share/icons/hicolor/256x256/apps/tarnlo.png; do
  if [ ! -s "$scratch/$f" ]; then
    echo "missing after the install: $f" >&2
    exit 1
  fi
done
desktop-file-validate "$scratch/share/applications/tarnlo.desktop"
grep -q '^Exec=tarnlo$' "$scratch/share/applications/tarnlo.desktop"
grep -q '^Icon=tarnlo$' "$scratch/share/applications/tarnlo.desktop"
"$scratch/bin/tarnlo" --version | grep -q '^tarnlo 2\.0\.15$'
echo "installed: $(cd "$scratch" && find . -type f | sort | tr '\n' ' ')"
