#!/usr/bin/env bash
# The Debian packages as a distribution would take them: cpack makes
# tarnlo-cli and tarnlo from the build tree; each holds its copyright file, its
# changelog and its man page gzipped; tarnlo-cli has the window helper where
# the programs look for it and links no Qt; tarnlo depends on this very
# tarnlo-cli; the recommends name Wine, udisks2 and the window's font; the
# programs carry no .comment or .note section; and, where lintian is
# installed, lintian finds no error and no warning.
#   check_packages.sh BUILD_DIR SCRATCH [with-helper]
set -euo pipefail
build=$1
out=$2
helper=${3:-}
rm -rf "$out"
mkdir -p "$out"
if ! "${CPACK:-cpack}" --config "$build/packaging/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
fail() { echo "$*"; exit 1; }
cli=$(ls "$out"/tarnlo-cli_*_*.deb)
gui=$(ls "$out"/tarnlo_*_*.deb 2>/dev/null || true)
version=$(dpkg-deb -f "$cli" Version)

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
has() { contents "$1" | grep -qxF "$2" || fail "$(basename "$1") holds no $2"; }
for f in /usr/bin/tarnlo-cli /usr/lib/udev/rules.d/60-tarnlo.rules \
         /usr/share/man/man1/tarnlo-cli.1.gz /usr/share/bash-completion/completions/tarnlo-cli \
         /usr/share/doc/tarnlo-cli/copyright /usr/share/doc/tarnlo-cli/changelog.Debian.gz; do
  has "$cli" "$f"
done
[[ -z $helper ]] || has "$cli" /usr/lib/tarnlo/tarnlo-toolwin.exe
dpkg-deb -f "$cli" Depends | grep -q qt && fail "tarnlo-cli depends on Qt: $(dpkg-deb -f "$cli" Depends)"
[[ $(dpkg-deb -f "$cli" Recommends) == "wine, udisks2" ]] ||
  fail "tarnlo-cli recommends: $(dpkg-deb -f "$cli" Recommends)"
dpkg-deb --ctrl-tarfile "$cli" | tar -t | grep -qx './postinst' || fail "tarnlo-cli has no postinst"

# The changelog's newest entry is the package's version.
dpkg-deb --fsys-tarfile "$cli" | tar -xO ./usr/share/doc/tarnlo-cli/changelog.Debian.gz | gzip -d |
  head -n 1 | grep -qF "tarnlo ($version)" || fail "the changelog's newest entry is not $version"

if [[ -n $gui ]]; then
  for f in /usr/bin/tarnlo /usr/share/applications/tarnlo.desktop /usr/share/man/man1/tarnlo.1.gz \
           /usr/share/doc/tarnlo/copyright /usr/share/doc/tarnlo/changelog.Debian.gz; do
    has "$gui" "$f"
  done
  dpkg-deb -f "$gui" Depends | grep -qF "tarnlo-cli (= $version)" ||
    fail "tarnlo does not depend on tarnlo-cli $version: $(dpkg-deb -f "$gui" Depends)"
  [[ $(dpkg-deb -f "$gui" Recommends) == "fonts-wqy-microhei" ]] ||
    fail "tarnlo recommends: $(dpkg-deb -f "$gui" Recommends)"
fi

# The programs are stripped as dh_strip strips them: no .comment, no .note.
unpacked=$out/unpacked
for deb in "$cli" $gui; do dpkg-deb -x "$deb" "$unpacked"; done
for program in "$unpacked"/usr/bin/*; do
  sections=$(objdump -h "$program" | awk '$2 == ".comment" || $2 == ".note" {print $2}')
  [[ -z $sections ]] || fail "$(basename "$program") keeps $(echo $sections)"
done

if command -v lintian >/dev/null; then
  # As root lintian says so on stderr; only its findings count.
  if ! lintian --fail-on error,warning "$out"/*.deb >"$out/lintian.txt" 2>"$out/lintian.err"; then
    echo "lintian:"
    cat "$out/lintian.txt" "$out/lintian.err"
    exit 1
  fi
  echo "lintian: $(wc -l <"$out/lintian.txt") findings of level info or below"
else
  echo "lintian is not installed (scripts/setup installs it): not run"
fi
echo "packages checked: $(basename "$cli") ${gui:+$(basename "$gui")}"
