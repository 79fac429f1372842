#!/usr/bin/env bash
# Makes docs/screenshot.png: the window after one run with the initial inputs, on a
# virtual X display; and docs/chart-menu.png: then a run of a 10 A cell, the chart fitted
# to it with its menu's 全体を表示, each run in its own colour, and the menu open. Uses
# build/ui/solar-iv unless another program is named, and writes into SCREENSHOT_DIR when
# that is set (scripts/screenshot_check.sh compares such pictures with the committed ones).
# Each step waits for the window's state (the listing written, a menu open or closed, the
# picture settled), never for a time.
#
#   bash scripts/screenshot.sh [PROGRAM]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != --inside ]; then
  self=$(realpath "$0")
  program=$(realpath "${1:-$root/build/ui/solar-iv}")
  [ -x "$program" ] || { echo "no program at $program: run scripts/build.sh first" >&2; exit 1; }
  shots=$(realpath "${SCREENSHOT_DIR:-$root/docs}")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  # Not exec: the trap removes the directory once the display's run has ended.
  xvfb-run -a -s "-screen 0 1024x768x24" bash ${SCREENSHOT_TRACE:+-x} "$self" --inside "$program" \
    "$shots/screenshot.png" "$shots/chart-menu.png"
  exit 0
fi
program=$2
output=$3
menu_output=$4
source "$root/scripts/first_window.sh"
unset QT_QPA_PLATFORM
use_private_runtime_dir

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(first_window_of "$pid") || { echo "no window appeared" >&2; exit 1; }

press_run "$window"
xdotool mousemove 1000 750  # out of the way of the chart
settled_picture "$output" -window "$window"
echo "wrote $output"

# A 10 A cell: S 243 cm², Jph 0.04 A/cm², Rs 0.005 Ω, Rsh 100 Ω. Each field is clicked at
# its centre (they stand at x 56, 121 wide, 20 high) and its text replaced.
type_into() {
  xdotool mousemove --window "$window" 116 $(($1 + 10)) click --repeat 3 1
  xdotool key --clearmodifiers ctrl+a type "$2"
}
type_into 32 243
type_into 96 0.04
type_into 128 0.005
type_into 160 100
press_run "$window"
# The chart's menu, and in it 全体を表示, the fourth entry; then 実行ごとに色分け, the sixth
# (the keys pass over separators). Each key goes to the menu once it is open, and the next
# menu opens once the last has closed.
menu_entry() {
  open_menu_of "$pid" "$window" 300 300 > /dev/null || { echo "no menu appeared" >&2; exit 1; }
  xdotool key "$@"
  only_window_of "$pid" "$window" || { echo "the menu stayed open" >&2; exit 1; }
  settled_picture .after-menu.png -window "$window"
}
menu_entry Down Down Down Down Return
menu_entry Down Down Down Down Down Down Return
open_menu_of "$pid" "$window" 300 300 > /dev/null || { echo "no menu appeared" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
settled_picture "$menu_output" -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage
xdotool key Escape
echo "wrote $menu_output"
