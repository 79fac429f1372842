#!/usr/bin/env bash
# Makes docs/screenshot.png: the window after one run with the initial inputs, on a
# virtual X display. Uses build/ui/solar-iv unless another program is named.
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
    "$root/docs/screenshot.png"
fi
program=$2
output=$3
source "$root/scripts/first_window.sh"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$PWD/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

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
