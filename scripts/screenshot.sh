#!/usr/bin/env bash
# Makes docs/screenshot.png: the window after one run with the initial inputs, on a
# virtual X display; and docs/chart-menu.png: then a run of a 10 A cell, the chart fitted
# to it with its menu's 全体を表示, each run in its own colour, and the menu open. Uses build/ui/solar-iv unless another
# program is named.
#
#   bash scripts/screenshot.sh [PROGRAM]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != --inside ]; then
  self=$(realpath "$0")
  program=$(realpath "${1:-$root/build/ui/solar-iv}")
  [ -x "$program" ] || { echo "no program at $program: run scripts/build.sh first" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inside "$program" \
    "$root/docs/screenshot.png" "$root/docs/chart-menu.png"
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

xdotool mousemove --window "$window" 709 44 click 1  # the centre of 測定
for _ in $(seq 600); do
  [ -e Memo.txt ] && break
  sleep 0.1
done
[ -e Memo.txt ] || { echo "the run wrote no Memo.txt" >&2; exit 1; }
# Out of the way of the chart, and time for the repaint that follows the run.
xdotool mousemove 1000 750
sleep 1
import -window "$window" "$output"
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
size=$(stat -c %s Memo.txt)
xdotool mousemove --window "$window" 709 44 click 1
for _ in $(seq 600); do
  [ "$(stat -c %s Memo.txt)" -gt "$size" ] && break
  sleep 0.1
done
sleep 1
# The chart's menu, and in it 全体を表示, the fourth entry; then 実行ごとに色分け, the sixth
# (the keys pass over separators).
xdotool mousemove --window "$window" 300 300 click 3
sleep 0.5
xdotool key Down Down Down Down Return
sleep 0.5
xdotool mousemove --window "$window" 300 300 click 3
sleep 0.5
xdotool key Down Down Down Down Down Down Return
sleep 0.5
xdotool mousemove --window "$window" 300 300 click 3
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$menu_output"
xdotool key Escape
echo "wrote $menu_output"
