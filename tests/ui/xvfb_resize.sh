#!/usr/bin/env bash
# The window resized on a virtual X display, by screenshot: after a run at its starting
# size, then at 1.5 times that size and at its least size. The controls above the chart
# look exactly as they did (the memo aside, which takes the added width), the chart takes
# the room, and the result fields show their numbers from the first digit. Then, at a
# display scale of 2 on a 1600 × 1000 screen, the whole window fits on the screen.
#
#   xvfb_resize.sh PROGRAM CLOSE_WINDOW
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1600x1000 "$0" "$@"
program=$2
close_window=$3
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

fail() {
  echo "xvfb resize test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

# The part of a screenshot $1 at x, y, width, height $2..$5, as pixel text.
region() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- | sed 1d
}

# Waits until the window's screenshot $1 shows size $2x$3.
shot_at() {
  for _ in $(seq 100); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    if [ "$WIDTH" -eq "$2" ] && [ "$HEIGHT" -eq "$3" ]; then
      sleep 0.5  # the repaint that follows the resize
      import -window "$window" "$1"
      return 0
    fi
    sleep 0.1
  done
  fail "the window never took the size $2x$3"
}

"$program" &
pid=$!
window=$(first_window_of "$pid") || fail "no window appeared"
xdotool mousemove --window "$window" 709 44 click 1
for _ in $(seq 600); do
  [ -e Memo.txt ] && break
  sleep 0.1
done
[ -e Memo.txt ] || fail "the run wrote no Memo.txt"
xdotool mousemove 1590 990
shot_at start.png 775 513

# The fields, labels and buttons left of the memo, and the buttons right of it: as at start;
# the least size is the one the window asks the window system for (775 × 399).
xdotool windowsize "$window" 1162 770
shot_at large.png 1162 770
xdotool windowsize "$window" 775 399
shot_at least.png 775 399
for shot in large.png least.png; do
  [ "$(region start.png 0 0 470 184)" = "$(region "$shot" 0 0 470 184)" ] ||
    fail "the controls left of the memo moved or changed in $shot"
done
[ "$(region start.png 660 0 115 100)" = "$(region least.png 660 0 115 100)" ] ||
  fail "the buttons moved at the least size"
# The large window's chart reaches its right and bottom: white (the chart's background)
# near its bottom right corner, where the window's grey was at the starting size.
colour=$(convert large.png -crop 1x1+1100+740 -depth 8 txt:- | sed 1d | grep -o '#[0-9A-F]\{6\}')
[ "$colour" = "#FFFFFF" ] || fail "the chart does not fill the larger window ($colour)"

"$close_window" "$window" || fail "could not ask the window to close"
wait "$pid" || fail "the program exited with a failure"

# At a display scale of 2 the window starts no higher than the screen has room for.
QT_SCALE_FACTOR=2 "$program" &
pid=$!
window=$(first_window_of "$pid") || fail "no window appeared at scale 2"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
[ $((Y + HEIGHT)) -le 1000 ] && [ $((X + WIDTH)) -le 1600 ] ||
  fail "at scale 2 the window stands at ${X},${Y} and is ${WIDTH}x${HEIGHT}: not on the screen"
"$close_window" "$window" || fail "could not ask the window to close"
wait "$pid" || fail "the program exited with a failure at scale 2"
echo "xvfb resize test: the window grew and shrank with its controls in place, and fits at scale 2"
