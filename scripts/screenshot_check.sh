#!/usr/bin/env bash
# Makes every picture in docs/ again with the scripts that made it, into a scratch
# directory, and compares each with the committed one: a picture that differs by more than
# a few pixels is stale (the program draws it otherwise now) and fails the check, naming the
# script that remakes it. Anti-aliasing noise is tolerated by the fuzz of the comparison.
#
#   bash scripts/screenshot_check.sh [BUILD_DIRECTORY]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "${1:-$root/build}")
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
export SCREENSHOT_DIR=$fresh

# A differing pixel is one whose colour is more than 10 % away from the committed one's;
# up to this many may differ.
tolerated=100

window="$build/ui/solar-iv"
batch="$build/batch/solar-iv-measure"
bash "$root/scripts/screenshot.sh" "$window" > /dev/null
bash "$root/scripts/screenshot_fit.sh" "$window" "$batch" > /dev/null
bash "$root/scripts/screenshot_colours.sh" "$window" > /dev/null
bash "$root/scripts/screenshot_runs.sh" "$window" > /dev/null
bash "$root/scripts/fit_example.sh" "$batch" > /dev/null
(cd "$fresh" && "$batch" --vary Rs=0:50:50 0.5 1E-12 0.01 10 50000 > rs-study.csv)
bash "$root/scripts/plot_study.sh" "$fresh/rs-study.csv" Rs Pmax "$fresh/rs-study.png" > /dev/null
# The Python example, with the interpreter the module is built for.
if [ -d "$build/python" ]; then
  PYTHONPATH="$build/python" /usr/bin/python3 "$root/data/examples/python_example.py" "$fresh" > /dev/null
fi

declare -A maker=(
  [screenshot.png]=scripts/screenshot.sh [chart-menu.png]=scripts/screenshot.sh
  [fit-window.png]=scripts/screenshot_fit.sh [colours-per-run.png]=scripts/screenshot_colours.sh
  [many-runs.png]=scripts/screenshot_runs.sh
  [fit-example.png]=scripts/fit_example.sh [rs-study.png]=scripts/plot_study.sh
  [python-example.png]=data/examples/python_example.py
)
failed=0
for committed in "$root"/docs/*.png; do
  name=$(basename "$committed")
  if [ ! -e "$fresh/$name" ]; then
    echo "screenshot check: no script made $name" >&2
    failed=1
    continue
  fi
  if [ "$(identify -format '%wx%h' "$committed")" != "$(identify -format '%wx%h' "$fresh/$name")" ]; then
    echo "screenshot check: $name has another size now; remake it with ${maker[$name]}" >&2
    failed=1
    continue
  fi
  differing=$(compare -metric AE -fuzz 10% "$committed" "$fresh/$name" null: 2>&1 || true)
  echo "$name: $differing pixels differ"
  if ! [[ "$differing" =~ ^[0-9]+$ ]] || [ "$differing" -gt "$tolerated" ]; then
    echo "screenshot check: $name is stale; remake it with ${maker[$name]}" >&2
    failed=1
  fi
done
exit "$failed"
