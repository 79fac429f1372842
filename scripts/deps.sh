#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the window need, and any named as
# arguments, skipping the installation when they are all present already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-svg-dev libqcustomplot-dev qt6-translations-l10n
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xauth xdotool x11-utils imagemagick libx11-dev
  libcli11-dev nlohmann-json3-dev libceres-dev
  poppler-utils
  python3-dev python3-numpy pybind11-dev python3-pytest
  python3-scipy python3-pandas python3-matplotlib
  help2man dpkg-dev desktop-file-utils appstream lintian
)
# A script that needs more (scripts/plot_study.sh: gnuplot-nox) names it as an argument.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
