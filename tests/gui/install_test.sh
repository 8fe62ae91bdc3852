#!/bin/sh
# The desktop program's install: `cmake --install` of the build tree into a
# scratch prefix gives the program, its desktop entry (which must pass
# desktop-file-validate and opens package files), its icons, the package
# files' MIME type (which update-mime-database takes, where installed) and the
# AppStream metainfo (which appstreamcli validates, where installed); the
# installed program answers --version.
#   install_test.sh BUILD_DIR SCRATCH
set -eu
build=$1
scratch=$2
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch" >/dev/null
for f in bin/tarnlo share/applications/tarnlo.desktop share/icons/hicolor/scalable/apps/tarnlo.svg \
  share/icons/hicolor/256x256/apps/tarnlo.png share/mime/packages/tarnlo.xml \
  share/metainfo/invalid.tarnlo.Tarnlo.metainfo.xml; do
  if [ ! -s "$scratch/$f" ]; then
    echo "missing after the install: $f" >&2
    exit 1
  fi
done
desktop-file-validate "$scratch/share/applications/tarnlo.desktop"
# A file manager hands the package it opens to the program.
grep -q '^Exec=tarnlo %f$' "$scratch/share/applications/tarnlo.desktop"
grep -q '^MimeType=application/x-tarnlo-kpx;$' "$scratch/share/applications/tarnlo.desktop"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$scratch/share/mime"
  grep -qx 'application/x-tarnlo-kpx:\*\.kpx' "$scratch/share/mime/globs"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$scratch/share/metainfo/invalid.tarnlo.Tarnlo.metainfo.xml"
fi
grep -q '^Icon=tarnlo$' "$scratch/share/applications/tarnlo.desktop"
"$scratch/bin/tarnlo" --version | grep -q '^tarnlo 2\.0\.15$'
echo "installed: $(cd "$scratch" && find . -type f | sort | tr '\n' ' ')"
