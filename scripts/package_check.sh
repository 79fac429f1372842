#!/usr/bin/env bash
# Builds the Debian package from a build directory, checks it with lintian, installs it with
# apt-get, runs both installed programs from PATH (the window's smoke test on a virtual X
# display) and checks the installed desktop entry, metainfo, manual pages (their units too)
# and copyright file and the package's maintainer; the same for the Python module's package
# python3-solar-iv where the build made one, whose module must import from dist-packages and
# run. The packages are removed again at the end.
#
#   bash scripts/package_check.sh [BUILD_DIRECTORY]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "${1:-$root/build}")
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

rm -f "$build"/solar-iv_*.deb "$build"/python3-solar-iv_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/solar-iv_*.deb)
python_deb=$(ls "$build"/python3-solar-iv_*.deb 2>/dev/null || true)
# Debian's own checks of the packages: an error or a warning fails, the rest is shown.
for package in "$deb" $python_deb; do
  lintian --fail-on error,warning --tag-display-limit 0 "$package" ||
    { echo "package check: lintian finds errors or warnings in $(basename "$package")" >&2; exit 1; }
done
# --reinstall: a package of the same version left from an earlier check is replaced too.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb" $python_deb >/dev/null
work=$(mktemp -d)
installed="solar-iv${python_deb:+ python3-solar-iv}"
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq $installed >/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "package check: $*" >&2
  exit 1
}

[ "$(command -v solar-iv)" = /usr/bin/solar-iv ] || fail "solar-iv is not on PATH"
[ "$(command -v solar-iv-measure)" = /usr/bin/solar-iv-measure ] || fail "no solar-iv-measure"
for program in solar-iv solar-iv-measure; do
  version=$("$program" --version)
  [[ "$version" == "$program "[0-9]* ]] || fail "$program --version said: $version"
done
(cd "$work" && solar-iv-measure 0.5 1E-12 0.01 10 50000 >/dev/null) ||
  fail "the installed batch command failed"
lines=$(wc -l <"$work/Memo.txt")
[ "$lines" -eq 1201 ] || fail "the batch command's Memo.txt has $lines lines"

desktop-file-validate /usr/share/applications/solar-iv.desktop
appstreamcli validate --no-net /usr/share/metainfo/io.github.solar_iv.solar_iv.metainfo.xml >/dev/null
for size in 32x32 64x64 128x128 256x256; do
  [ -s "/usr/share/icons/hicolor/$size/apps/solar-iv.png" ] || fail "no $size icon"
done
[ -s /usr/share/icons/hicolor/scalable/apps/solar-iv.svg ] || fail "no scalable icon"
for page in solar-iv solar-iv-measure; do
  [ -s "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page of $page"
  # The units as --help prints them (cm², Ω), not the "??" of a help read in the C locale.
  ! grep -qF '??' <(zcat "/usr/share/man/man1/$page.1.gz") || fail "the manual page of $page has ??"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -P cat "$page" 2>/dev/null) ||
    fail "man cannot show the page of $page"
  [[ "$rendered" != *'??'* ]] || fail "man $page shows ??"
  [[ "$rendered" == *'cm²'* ]] || fail "man $page does not show cm²"
  # Under LANG=C the window's Japanese labels are given in romaji: groff warns of nothing.
  warnings=$(LC_ALL=C LANG=C MANWIDTH=100 man --warnings -P cat "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man $page under LANG=C warns: $(head -n 3 <<<"$warnings")"
done
[[ "$(LC_ALL=C MANWIDTH=100 man -P cat solar-iv 2>/dev/null | tr -s ' \n' '  ')" == *"press sokutei (measure;"* ]] ||
  fail "man solar-iv under LANG=C does not name the button 測定 in romaji"

# The copyright file, machine-readable, and a maintainer that is someone's address.
copyright=/usr/share/doc/solar-iv/copyright
[ -s "$copyright" ] || fail "no $copyright"
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "$copyright is not in the machine-readable format"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" == *?' <'?*@?*.?*'>' && "$maintainer" != *@localhost* ]] ||
  fail "the package's maintainer is '$maintainer'"
dpkg-deb -f "$deb" Depends | grep -qw qt6-translations-l10n ||
  fail "the package does not depend on Qt's translations"

if [ -n "$python_deb" ]; then
  # Isolated (-I): from dist-packages, whatever PYTHONPATH or the current directory hold.
  figures=$(cd "$work" && /usr/bin/python3 -I -c \
    "import solar_iv; print(solar_iv.__file__); print(solar_iv.run(0.5, 1e-12, 0.01, 10, 50000).figures)") ||
    fail "the installed module does not run"
  [[ "$figures" == /usr/lib/python3/dist-packages/solar_iv/* ]] ||
    fail "the module was imported from $(head -n 1 <<<"$figures")"
  [[ "$figures" == *"'Voc': 0.892776322492829"* ]] || fail "the installed module's run gave $figures"
  [ -s /usr/share/doc/python3-solar-iv/copyright ] || fail "no copyright file of python3-solar-iv"
fi

bash "$root/tests/ui/xvfb_smoke.sh" /usr/bin/solar-iv "$build/tests/ui/close_window"
echo "package check: $(basename "$deb") installs, and its programs run"
