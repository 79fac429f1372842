#!/usr/bin/env bash
# Makes docs/many-runs.png and docs/many-runs.svg: the window after 25 runs of the initial
# cell with shunts from 50000 Ω down by 1000 Ω each, told apart by 実行ごとに色分け, on a
# virtual X display, and the picture 画像を保存… saves of it. Uses build/ui/solar-iv unless
# another program is named; into SCREENSHOT_DIR (absolute) when set.
#
#   bash scripts/screenshot_runs.sh [PROGRAM]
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
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inside "$program" \
    "$shots/many-runs.png" "$shots/many-runs.svg"
  exit 0
fi
program=$2
output=$3
svg_output=$4
source "$root/scripts/first_window.sh"
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(first_window_of "$pid") || { echo "no window appeared" >&2; exit 1; }

# Rsh into its field (x 56, top 160, 121 × 20), then 測定 and the wait for its listing.
for i in $(seq 0 24); do
  xdotool mousemove --window "$window" 116 170 click --repeat 3 1
  xdotool key --clearmodifiers ctrl+a type "$((50000 - 1000 * i))"
  press_run "$window"
done

# 実行ごとに色分け is the chart menu's sixth entry (the keys pass over separators).
choose_in_chart_menu "$pid" "$window" Down Down Down Down Down Down Return
only_window_of "$pid" "$window"
xdotool mousemove 1000 750
settled_picture "$output" -window "$window"
echo "wrote $output"

# 画像を保存… is its first entry; the name typed decides the format.
choose_in_chart_menu "$pid" "$window" Down Return
dialog=$(other_window_of "$pid" "$window")
ready_for_keys "$dialog"
xdotool type --delay 10 "$PWD/many-runs.svg"
xdotool key Return
only_window_of "$pid" "$window"
for _ in $(seq 100); do
  [ -s many-runs.svg ] && break
  sleep 0.1
done
cp many-runs.svg "$svg_output"
echo "wrote $svg_output"
