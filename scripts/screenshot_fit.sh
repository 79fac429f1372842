#!/usr/bin/env bash
# Makes docs/fit-window.png: the window after one run with the initial inputs, a measured
# curve of the same cell loaded over it (Ctrl+O), and the fit dialog open (the chart's
# menu, フィット), on a virtual X display. The curve is made here: every 30th point the
# batch command lists for the initial cell, in mA with the generator's sign, as a rig
# writes it, with Gaussian noise of 20 µA from a fixed seed. Uses build/ui/solar-iv and
# build/batch/solar-iv-measure unless others are named; into SCREENSHOT_DIR (absolute) when
# set.
#
#   bash scripts/screenshot_fit.sh [PROGRAM [BATCH_COMMAND]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != --inside ]; then
  self=$(realpath "$0")
  program=$(realpath "${1:-$root/build/ui/solar-iv}")
  batch=$(realpath "${2:-$root/build/batch/solar-iv-measure}")
  for tool in "$program" "$batch"; do
    [ -x "$tool" ] || { echo "no program at $tool: run scripts/build.sh first" >&2; exit 1; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  # Wide enough for the dialog beside the window.
  # Not exec: the trap removes the directory once the display's run has ended.
  xvfb-run -a -s "-screen 0 1400x800x24" bash "$self" --inside "$program" "$batch" \
    "$(realpath "${SCREENSHOT_DIR:-$root/docs}")/fit-window.png"
  exit 0
fi
program=$2
batch=$3
output=$4
source "$root/scripts/first_window.sh"
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

mkdir made
(cd made && "$batch" --points points.csv 0.5 1E-12 0.01 10 50000 > /dev/null)
awk -F, 'BEGIN { srand(7); print "Voltage (V),Current (mA)" }
  NR > 1 && (NR - 2) % 30 == 0 {
    # Box-Muller: one standard normal number from two uniform ones.
    noise = sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand())
    printf "%.4f,%.5f\n", $1, -$2 * 1000 + 0.02 * noise
  }' made/points.csv > "$PWD/cell-measured.csv"

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(first_window_of "$pid") || { echo "no window appeared" >&2; exit 1; }

# The id of the dialog or menu that has just opened.
other_window() { other_window_of "$pid" "$window"; }

press_run "$window"

xdotool mousemove --window "$window" 116 42 click 1
settled_picture .before-load.png -window "$window"
xdotool key ctrl+o
dialog=$(other_window) || { echo "no file dialog appeared" >&2; exit 1; }
xdotool mousemove --window "$dialog" 20 20
focused "$dialog"
xdotool type --delay 20 "$PWD/cell-measured.csv"
xdotool key Return
# The import dialog: Enter takes the detected choices.
dialog=$(next_window_of "$pid" "$window" "$dialog" 測定データの読み込み) || { echo "no import dialog appeared" >&2; exit 1; }
xdotool mousemove --window "$dialog" 20 20
focused "$dialog"
xdotool key Return
only_window_of "$pid" "$window"
# The curve is read off the window's thread: フィット is greyed out until it is drawn.
picture_changed .before-load.png "$window"

# The chart's menu; its last entry.
open_menu_of "$pid" "$window" 300 300 > /dev/null || { echo "no menu appeared" >&2; exit 1; }
xdotool key Up Return
dialog=$(other_window) || { echo "no fit dialog appeared" >&2; exit 1; }
# No window manager places it: beside the window rather than over the chart.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowmove "$dialog" $((X + WIDTH + 12)) "$Y"
xdotool mousemove 1390 790  # out of the way of both

# Both windows side by side on white, the dialog framed as a window manager would.
settled_picture main.png -window "$window"
settled_picture dialog.png -window "$dialog"
convert main.png \( dialog.png -bordercolor '#808080' -border 1 \) -background white \
  -gravity north +smush 12 "$output"
echo "wrote $output"
