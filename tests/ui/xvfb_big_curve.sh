#!/usr/bin/env bash
# A measured curve of 1,000,000 points through the real window on a virtual X display, by
# real keys and clicks: Esc cancels its reading and the chart keeps no curve; read again,
# the window takes typing into a field meanwhile (read back through the clipboard); its
# fit, cancelled with Esc, opens no dialog, and a field takes typing during it too; fitted
# again, one dialog opens.
#
#   xvfb_big_curve.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
read_clipboard=$4
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

# A rig's dense sweep of a 0.5 cm² cell from -0.2 V to 1.0 V, in amperes, the load's sign.
curve="$PWD/dense.csv"
awk 'BEGIN {
  print "V,I"
  n = 1000000
  for (i = 0; i < n; i++) {
    v = -0.2 + 1.2 * i / (n - 1)
    printf "%.7f,%.9g\n", v, -0.005 + 5e-13 * (exp(v / 0.0388) - 1) + v / 50000
  }
}' > "$curve"

"$program" &
pid=$!

fail() {
  echo "xvfb big curve test: $*" >&2
  # SHOT=file.png keeps the screen as it was, for a look at what went wrong.
  [ -z "${SHOT:-}" ] || import -window root "$SHOT" || true
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
other_window() { other_window_of "$pid" "$window" "${1:-100}"; }
no_other_window() { only_window_of "$pid" "$window"; }

# A file dialog's answer: a click into its file name field (the dialog is 636 × 412, the
# field 358 pixels down), the name typed over what it holds, Enter.
answer_dialog() {
  sleep 0.5
  xdotool mousemove --window "$1" 300 358 click 1
  xdotool key ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key Return
}

# Ctrl+O, the path typed into the file dialog, Enter: the reading starts.
start_reading() {
  xdotool mousemove --window "$window" 116 42 click 1
  xdotool key ctrl+o
  sleep 0.5
  local dialog
  dialog=$(other_window) || fail "no file dialog appeared"
  answer_dialog "$dialog" "$1"
  # The import dialog previews the file's start only; Enter takes the detected choices.
  dialog=$(next_window_of "$pid" "$window" "$dialog" 測定データの読み込み) || fail "no import dialog appeared"
  ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
  xdotool key Return
  no_other_window || fail "the import dialog stayed open"
  # Keys go where the pointer is: back over the window, outside the dialog's place.
  xdotool mousemove --window "$window" 116 42
}

chart_menu() { choose_in_chart_menu "$pid" "$window" "$@" || fail "no chart menu appeared"; }

# Replaces the text of the field at client x 56 and the given top, then reads it back.
type_and_read() {
  xdotool mousemove --window "$window" 116 $(($1 + 10)) click 1
  xdotool key ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key ctrl+a ctrl+c
  local text
  for _ in $(seq 50); do
    text=$("$read_clipboard" 2>/dev/null || true)
    [ "$text" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the field at $1 reads '$text', not '$2'"
}

# The runs CSV through the chart's menu, its third entry, to the file $1.
save_csv() {
  chart_menu Down Down Down Return
  # The menu hides before the dialog shows: not the menu's window.
  sleep 1
  local dialog
  dialog=$(other_window) || fail "no save dialog appeared"
  answer_dialog "$dialog" "$PWD/$1"
  no_other_window || fail "the save dialog stayed open"
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "the runs CSV $1 was not saved"
}

# Cancelled at once: the chart keeps what it had, no curve.
start_reading "$curve"
xdotool key Escape
save_csv cancelled.csv
! grep -q '^# measured' cancelled.csv || fail "a cancelled reading left a curve on the chart"

# Read again; Jo is typed meanwhile.
start_reading "$curve"
type_and_read 64 2E-12
# The curve is on the chart once the runs CSV names it.
loaded=no
for attempt in $(seq 60); do
  rm -f loaded.csv
  save_csv loaded.csv
  if grep -q '^# measured: dense.csv (1000000 points)' loaded.csv; then
    loaded=yes
    break
  fi
  sleep 1
done
[ "$loaded" = yes ] || fail "the curve never reached the chart"
rows=$(grep -c '^[-0-9]' loaded.csv)
[ "$rows" -eq 1000000 ] || fail "the runs CSV holds $rows of the curve's 1000000 points"

# Fit, cancelled with Esc after Jph was typed during it: no dialog.
chart_menu Up Return
type_and_read 96 0.02
xdotool key Escape
# Fitted again: the one dialog that opens is this fit's; the cancelled one, started first,
# would have ended before it.
chart_menu Up Return
type_and_read 128 7
dialog=$(other_window 1800) || fail "no fit dialog appeared"
sleep 0.5
# 閉じる, the dialog's last button, at its bottom right.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" $((WIDTH - 51)) $((HEIGHT - 23)) click 1
no_other_window || fail "the fit dialog stayed open"
sleep 2
[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -cv "^$window\$")" -eq 0 ] ||
  fail "the cancelled fit opened a dialog"

"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "xvfb big curve test: the 1,000,000-point curve read and fitted with the window answering"
