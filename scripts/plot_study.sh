#!/usr/bin/env bash
# Plots one column of a study's CSV against another with gnuplot, as a PNG picture.
#   bash scripts/plot_study.sh STUDY.csv X Y PICTURE.png
# e.g. bash scripts/plot_study.sh rs-study.csv Rs Pmax docs/rs-study.png
# Rows with an error (an empty Y) are left out. Installs gnuplot-nox when it is missing.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: bash scripts/plot_study.sh STUDY.csv X Y PICTURE.png" >&2
  exit 2
fi
study=$1 x=$2 y=$3 picture=$4
cd "$(dirname "$0")/.." && root=$PWD && cd - >/dev/null
bash "$root/scripts/deps.sh" only gnuplot-nox

# The names are given to gnuplot as data, never as commands.
gnuplot \
  -e "study='${study//\'/\'\'}'; x='${x//\'/\'\'}'; y='${y//\'/\'\'}'; picture='${picture//\'/\'\'}'" \
  "$root/scripts/plot_study.gp"
echo "wrote $picture"
