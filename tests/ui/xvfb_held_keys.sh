#!/usr/bin/env bash
# Keys held down on the real window, through the X server's own auto-repeat (xdotool
# keydown, a wait, keyup; no event is flagged by hand): Enter and Space held on 測定 for 2 s
# each run it once, and Enter held on a run's error box closes the box and runs nothing.
# The runs are counted in Memo.txt, 1200 lines each. The directory holds a previous
# session's Memo.txt, which the first run keeps as Memo.txt.1, byte for byte.
#
#   xvfb_held_keys.sh PROGRAM CLOSE_WINDOW
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8  # "." as the decimal separator of the fields

# A previous session's listing: the header, two points and a line typed into the memo, with
# a byte that is no character of code page 932 and no line end at its end.
mkdir window
printf '\x93\x64\x88\xB3\x92\x6C\x81\x69\x56\x81\x6A\x81\x40\x81\x40\x81\x40\x81\x40\x93\x64\x97\xAC\x81\x69\x41\x81\x6A\r\n-0.2\t-5.0E-3\r\n-0.199\t-5.0E-3\r\nmemo \xFF' \
  > previous.txt
cp previous.txt window/Memo.txt
cd window

"$program" &
pid=$!

fail() {
  echo "xvfb held keys test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"

# The number of runs in this session's Memo.txt once it has stopped changing for 2 s: a run
# started by a repeat comes well within that after the key's release.
runs_in_listing() {
  local size=-1 now
  for _ in $(seq 60); do
    now=$(stat -c %s Memo.txt 2> /dev/null || echo 0)
    if [ "$now" = "$size" ] && ! cmp -s Memo.txt ../previous.txt; then
      echo $((($(wc -l < Memo.txt) - 1) / 1200))
      return 0
    fi
    size=$now
    sleep 2
  done
  return 1
}

visible_others() {
  xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -cv "^$window\$" || true
}

# The id of the dialog or menu that has just opened.
other_window() { other_window_of "$pid" "$window"; }

# The focus on 測定: a click into Rsh (client 56, 160, 121 × 20) and Tab.
focus_button() {
  xdotool mousemove --window "$window" 116 170 click 1
  sleep 0.3
  xdotool key Tab
  sleep 0.3
}

# Replaces a field's text (the field at client x 56 and the given top).
set_field() {
  xdotool mousemove --window "$window" 116 $(($1 + 10)) click 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  sleep 0.3
}

hold() {
  xdotool keydown "$1"
  sleep 2
  xdotool keyup "$1"
}

cmp Memo.txt ../previous.txt || fail "the previous listing changed before any run"
focus_button
hold Return
runs=$(runs_in_listing) || fail "no listing of this session after holding Enter"
[ "$runs" -eq 1 ] || fail "holding Enter on 測定 for 2 s ran $runs times"

hold space
runs=$(runs_in_listing) || fail "no listing after holding Space"
[ "$runs" -eq 2 ] || fail "holding Space on 測定 for 2 s ran $((runs - 1)) times"

# Jo 1E-15: an open-circuit voltage beyond the sweep, so the run ends with an error box; a
# failed run saves nothing, and its lines reach the file with the next run that does.
set_field 64 1E-15
focus_button
xdotool key Return
box=$(other_window) || fail "no error box appeared for Jo 1E-15"
ready_for_keys "$box" || fail "the window $box never had the focus"
hold Return
sleep 2
[ "$(visible_others)" -eq 0 ] || fail "a box is up after holding Enter on the error box"
set_field 64 1E-12
xdotool mousemove --window "$window" 709 44 click 1
for _ in $(seq 100); do
  [ "$(wc -l < Memo.txt)" -gt 2401 ] && break
  sleep 0.1
done
runs=$(runs_in_listing) || fail "no listing after the run that followed the error box"
[ "$runs" -eq 4 ] ||
  fail "holding Enter on the error box ran $((runs - 4)) further times ($runs runs in all)"

cmp Memo.txt.1 ../previous.txt || fail "Memo.txt.1 is not the previous session's Memo.txt"

"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "xvfb held keys test: each held key pressed once, and the previous listing is Memo.txt.1"
