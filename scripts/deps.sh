#!/usr/bin/env bash
# Installs the Debian packages of one job, skipping the installation when they are all
# present already:
#
#   bash scripts/deps.sh window [PACKAGE...]   building and opening the window (scripts/run.sh)
#   bash scripts/deps.sh tests [PACKAGE...]    that, and every test, check and benchmark
#   bash scripts/deps.sh only PACKAGE...       just the packages named
#
# Without a job named, the job is tests. A script that needs more names it
# (scripts/plot_study.sh: gnuplot-nox).
set -euo pipefail

# Building the programs and showing the window, its Japanese text included.
window_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libqcustomplot-dev qt6-translations-l10n
  fonts-ipafont-gothic fonts-ipafont-mincho
  libcli11-dev nlohmann-json3-dev libceres-dev libboost-dev
)
# The tests, the benchmarks, the Python module, the manual pages, the package's checks, the
# second compiler and its fuzzers, the format check and the mutation checks (git).
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format git
  xvfb xauth xdotool x11-utils imagemagick libx11-dev
  poppler-utils
  python3-dev python3-numpy pybind11-dev python3-pytest
  python3-scipy python3-pandas python3-matplotlib
  python3-dask python3-distributed
  python3-venv python3-pip python3-setuptools python3-wheel python3-build
  help2man dpkg-dev desktop-file-utils appstream lintian
)

job=tests
case "${1:-}" in
  window | tests | only)
    job=$1
    shift
    ;;
esac
packages=()
case "$job" in
  window) packages=("${window_packages[@]}") ;;
  tests) packages=("${window_packages[@]}" "${test_packages[@]}") ;;
esac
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
