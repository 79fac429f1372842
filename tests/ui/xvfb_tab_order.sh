#!/usr/bin/env bash
# The real window's tab order, walked with real Tab keys on a virtual X display: from S
# through the five parameter fields to 測定, then 設定…, the seven result fields, the memo
# and back to S. A field is told by the text Tab selects in it (copied with Ctrl+C); a
# button by what Space on it opens: 測定 an error box (Rsh is no number here), 設定… the
# settings dialog.
#
#   xvfb_tab_order.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
read_clipboard=$4
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!

fail() {
  echo "xvfb tab order test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"

# Prints the name of a visible window of the program other than the main window once one
# appears; fails after 3 s.
other_window_name() {
  local id
  id=$(other_window_of "$pid" "$window" 30) && xdotool getwindowname "$id"
}

# Waits until only the main window is visible.
no_other_window() { only_window_of "$pid" "$window"; }

# Result fields at client (left, top), 121 × 20; each gets a text of its own. Rsh gets one
# that is no number, so that Space on 測定 shows a box instead of running.
results=("296 32" "296 64" "296 96" "296 128" "296 160" "504 32" "504 64")
set_text() {
  xdotool mousemove --window "$window" $(($1 + 60)) $(($2 + 10)) click 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$3"
}
for i in "${!results[@]}"; do
  # shellcheck disable=SC2086
  set_text ${results[$i]} "r$((i + 6))"
done
set_text 56 160 x
sleep 0.3

# The focus in S by a click, then Tab by Tab.
xdotool mousemove --window "$window" 116 42 click 1
sleep 0.3
expect_field() {
  xdotool key Tab
  sleep 0.2
  xdotool key ctrl+c
  sleep 0.2
  local text
  text=$("$read_clipboard") || fail "nothing copied where $2 should have the focus"
  [ "$text" = "$1" ] || fail "Tab reached '$text', not $2 ('$1')"
}
expect_button() {
  xdotool key Tab
  sleep 0.2
  xdotool key space
  local name
  name=$(other_window_name) || fail "Space after Tab opened nothing: the focus is not on $2"
  [ "$name" = "$1" ] || fail "Space after Tab opened '$name', not $2's '$1'"
  xdotool key "$3"
  no_other_window || fail "the window of $2 stayed open"
  # Without a window manager nothing gives the window the keyboard back once a dialog has
  # gone; a click on its bare background does, and leaves the focus where it was.
  xdotool mousemove --window "$window" 10 10 click 1
  sleep 0.2
}
expect_field 1E-12 Jo
expect_field 0.01 Jph
expect_field 10 Rs
expect_field x Rsh
expect_button solar-iv 測定 Return
expect_button 設定 設定… Escape
for i in "${!results[@]}"; do
  expect_field "r$((i + 6))" "the result field Edit$((i + 6))"
done
xdotool key Tab
sleep 0.2
xdotool key ctrl+a ctrl+c
sleep 0.2
memo=$("$read_clipboard") || fail "nothing copied from where the memo should have the focus"
[ "$(printf '%s' "$memo" | head -n 1)" = "電圧値（V）　　　　電流（A）" ] ||
  fail "Tab after the result fields did not reach the memo: '$memo'"
expect_field 0.5 "S, after the memo"
[ ! -e Memo.txt ] || fail "a run was made"

"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "xvfb tab order test: S, Jo, Jph, Rs, Rsh, 測定, 設定…, the seven results, the memo, S"
