#!/usr/bin/env bash
# Makes docs/colours-per-run.png: the window after eleven runs told apart by 実行ごとに色分け,
# on a virtual X display. Six runs of the initial cell with smaller and smaller shunts, then
# five with n 1.2 and T 320 set in the settings dialog, then 初期値に戻す: the line under the
# chart still names the settings of the runs it shows, and what the next run will use. Uses
# build/ui/solar-iv unless another program is named; into SCREENSHOT_DIR (absolute) when set.
#
#   bash scripts/screenshot_colours.sh [PROGRAM]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != --inside ]; then
  self=$(realpath "$0")
  program=$(realpath "${1:-$root/build/ui/solar-iv}")
  [ -x "$program" ] || { echo "no program at $program: run scripts/build.sh first" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  # Not exec: the trap removes the directory once the display's run has ended.
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inside "$program" \
    "$(realpath "${SCREENSHOT_DIR:-$root/docs}")/colours-per-run.png"
  exit 0
fi
program=$2
output=$3
source "$root/scripts/first_window.sh"
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(first_window_of "$pid") || { echo "no window appeared" >&2; exit 1; }

# Prints the id of the program's visible window other than the main one once one appears.
# The id of the dialog or menu that has just opened.
other_window() {
  other_window_of "$pid" "$window" || { echo "no dialog or menu appeared" >&2; return 1; }
}

# Rsh into its field (x 56, top 160, 121 × 20), then 測定 and the wait for its listing.
run_with_shunt() {
  xdotool mousemove --window "$window" 116 170 click --repeat 3 1
  xdotool key --clearmodifiers ctrl+a type "$1"
  press_run "$window"
}

for Rsh in 50000 20000 10000 5000 2000 1000; do run_with_shunt "$Rsh"; done

# n and T are the dialog's first two fields; Enter is its OK.
xdotool mousemove --window "$window" 116 42 click 1
xdotool key ctrl+comma
dialog=$(other_window)
focused "$dialog"
xdotool key --window "$dialog" ctrl+a
xdotool type --delay 20 1.2
xdotool key Tab ctrl+a
xdotool type --delay 20 320
xdotool key Return
only_window_of "$pid" "$window"
for Rsh in 50000 20000 5000 1000 500; do run_with_shunt "$Rsh"; done

# 初期値に戻す is the first of the dialog's buttons, at its bottom left; then Enter in the n
# field, the first one, is OK.
xdotool mousemove --window "$window" 116 42 click 1
xdotool key ctrl+comma
dialog=$(other_window)
focused "$dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" 50 $((HEIGHT - 22)) click 1
xdotool mousemove --window "$dialog" 200 19 click 1
xdotool key Return
only_window_of "$pid" "$window"

# The chart's menu: 実行ごとに色分け is its sixth entry (the keys pass over separators).
open_menu_of "$pid" "$window" 300 300 > /dev/null || { echo "no menu appeared" >&2; exit 1; }
[ -n "${DEBUG_SHOTS:-}" ] && import -window root "$DEBUG_SHOTS/menu.png"
xdotool key Down Down Down Down Down Down Return
only_window_of "$pid" "$window"
xdotool mousemove 1000 750
settled_picture "$output" -window "$window"
echo "wrote $output"
