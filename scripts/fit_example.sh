#!/usr/bin/env bash
# docs/fitting.md's worked example of a fit, from a "measured" curve to the picture:
#   bash scripts/fit_example.sh [--new-curve] [PROGRAM [DIRECTORY]]
# PROGRAM is solar-iv-measure (default: the build's). The curve data/examples/measured-cell.csv
# was made from a listing of a known cell (S 1 cm², Jo 1E-9 A/cm², Jph 0.035 A/cm², Rs 0.5 Ω,
# Rsh 300 Ω, n 1.3) by keeping every 25th point up to 0.6 V, counting the current the
# generator's way in mA, and adding Gaussian noise of 0.05 mA; `--new-curve` makes it again
# (awk's random numbers differ between awk implementations, so the committed file is the
# reference). The fit's report goes to standard output, the picture to
# DIRECTORY/fit-example.png: into SCREENSHOT_DIR where that is set (scripts/screenshot_check.sh
# remakes docs/ so), else into a new temporary directory, so that a reader's run leaves the
# tracked picture as it is.
# Installs gnuplot-nox when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
new_curve=false
if [ "${1-}" = --new-curve ]; then new_curve=true; shift; fi
program=${1:-$root/build/batch/solar-iv-measure}
curve=data/examples/measured-cell.csv
pictures=${2:-${SCREENSHOT_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/solar-iv-XXXXXX")}}
mkdir -p "$pictures"
picture=$pictures/fit-example.png
bash scripts/deps.sh only gnuplot-nox

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if $new_curve; then
  (cd "$work" && "$program" --n 1.3 --points known.csv --listing known.txt 1 1E-9 0.035 0.5 300 >/dev/null)
  awk -F, 'BEGIN { srand(17); pi = atan2(0, -1)
                   print "# a cell measured on the bench: S 1 cm², 25 °C"
                   print "Voltage (V),Current (mA),Temperature" }
           NR > 2 && (NR - 3) % 25 == 0 && $1 <= 0.62 {
             z = sqrt(-2 * log(rand())) * cos(2 * pi * rand())
             printf "%.4f,%.4f,25.0\n", $1, -$2 * 1000 + 0.05 * z }' "$work/known.csv" > "$curve"
fi

# The fit, as a reader sees it and as JSON for the rest of this script.
"$program" --fit "$curve"
"$program" --fit "$curve" --format json > "$work/fit.json"

# The fitted cell's points, from the command the fit prints (its texts never hold a quote).
command=$(sed -n 's/.*"command":"\([^"]*\)".*/\1/p' "$work/fit.json")
read -r -a words <<< "${command#solar-iv-measure }"
(cd "$work" && "$program" --points fitted.csv --listing fitted.txt "${words[@]}" >/dev/null)

# Measured minus fitted at each measured voltage, the generator's way in µA: the fitted
# cell's grid of 1 mV holds every measured voltage.
awk -F, 'FNR == NR { if ($1 ~ /^-?[0-9.]+(e-?[0-9]+)?$/) fitted[sprintf("%.4f", $1)] = -$2 * 1000; next }
         FNR > 2 { v = sprintf("%.4f", $1); if (v in fitted) printf "%s,%.6f,%.6f\n", $1, $2, ($2 - fitted[v]) * 1000 }' \
  "$work/fitted.csv" "$curve" > "$work/residuals.csv"
awk -F, 'NR > 2 && $1 ~ /^-?[0-9.]/ && $1 <= 0.62 { printf "%s,%.9f\n", $1, -$2 * 1000 }' \
  "$work/fitted.csv" > "$work/curve.csv"

gnuplot -e "measured='${curve//\'/\'\'}'; fitted='$work/curve.csv'; residuals='$work/residuals.csv'; picture='${picture//\'/\'\'}'" \
  scripts/fit_example.gp
echo "wrote $picture"
