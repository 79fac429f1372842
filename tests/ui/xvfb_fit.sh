#!/usr/bin/env bash
# A measured curve through the real window on a virtual X display, by real key and mouse
# events, keys held through the X server's own auto-repeat among them: Ctrl+O and a typed
# path load a curve that the batch command made; the runs CSV, saved through the chart's
# menu, holds it point for point; the menu's フィット and the dialog's button fill the
# fields with the fitted cell; 測定 then writes the listing that the batch command writes
# for the texts now in the fields and the n now in the settings.
#
#   xvfb_fit.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD BATCH_COMMAND
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
read_clipboard=$4
batch=$5
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8  # "." as the decimal separator of the fields and the listing

# The measured curve: 1200 exact points of a cell unlike the window's initial one (n 1.3,
# not 1.5), in the load's sign, from the batch command's points file.
mkdir made window
(cd made && "$batch" --points curve.csv --n 1.3 0.5 2E-11 0.02 3 20000 > /dev/null)
curve="$PWD/made/curve.csv"

cd window
"$program" &
pid=$!

fail() {
  echo "xvfb fit test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"

# The id of the dialog or menu that has just opened.
other_window() { other_window_of "$pid" "$window"; }

# Waits until only the main window is visible.
no_other_window() { only_window_of "$pid" "$window"; }

# Types a path into the file dialog that has just opened, and Enter.
answer_file_dialog() {
  local dialog
  dialog=$(other_window) || fail "no file dialog appeared for $1"
  ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
  xdotool type --delay 20 "$1"
  xdotool key Return
  no_other_window || fail "the file dialog stayed open for $1"
}

# The chart's menu at a point of the plot area; then the keys that choose an entry.
chart_menu() { choose_in_chart_menu "$pid" "$window" "$@" || fail "no chart menu appeared"; }

# A field's text, copied with Ctrl+A Ctrl+C from a field at client x 56 and the given top.
field_text() { copied_from "$window" 116 $(($1 + 10)) "$read_clipboard"; }

wait_for_file() {
  for _ in $(seq 600); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Pixels of the window in the measured rings' navy (0, 0, 128), give or take the
# antialiasing; the blue of the chart's title, blended with white, stays out of it.
navy_pixels() {
  import -window "$window" "$1"
  convert "$1" -depth 8 txt:- | awk -F'[(),]' 'NR > 1 {
    r = $3 + 0; g = $4 + 0; b = $5 + 0
    if (r < 48 && g < 48 && b >= 96 && b <= 176) n++
  } END { print n + 0 }'
}

# Load: Ctrl+O in the window (the focus is in Edit1), the path, Enter.
xdotool mousemove --window "$window" 116 42 click 1
[ "$(navy_pixels before.png)" -eq 0 ] || fail "navy in the window before any curve"
# Ctrl+O held down for a second, through the X server's own auto-repeat: one file dialog,
# however many repeats the server sends while it is up.
xdotool keydown ctrl+o
sleep 1
xdotool keyup o keyup ctrl
[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -cv "^$window\$")" -eq 1 ] ||
  fail "holding Ctrl+O opened more than one window"
dialog=$(other_window) || fail "no file dialog appeared for $curve"
ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
xdotool type --delay 20 "$curve"
xdotool key Return
# The import dialog: Enter takes the detected choices.
dialog=$(next_window_of "$pid" "$window" "$dialog" 測定データの読み込み) || fail "no import dialog appeared"
ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
xdotool key Return
no_other_window || fail "the import dialog stayed open"
sleep 1
[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -cv "^$window\$")" -eq 0 ] ||
  fail "a second file dialog followed the held Ctrl+O"
sleep 0.5
navy=$(navy_pixels after.png)
[ "$navy" -gt 500 ] || fail "the window shows $navy navy pixels of rings after the load"
echo "xvfb fit test: $navy navy pixels of rings after the load"

# The overlay: the runs CSV, saved through the menu's third entry, has no run and the
# curve's block, whose rows are the points file's rows, number for number.
chart_menu Down Down Down Return
answer_file_dialog "$PWD/seen.csv"
wait_for_file seen.csv || fail "the runs CSV was not saved"
[ "$(sed -n 1,3p seen.csv)" = "$(printf 'run,V,I,P\n\n# measured: curve.csv (1200 points)')" ] ||
  fail "the runs CSV does not start with the curve's block: $(head -c 200 seen.csv)"
cmp <(sed -n '5,$p' seen.csv) <(grep -v '^#' "$curve" | sed 1d) ||
  fail "the runs CSV's block differs from the points the curve was made of"

# Fit: the menu's last entry; the dialog's default button is the one that fills the fields.
# The focus waits on 測定 (Tab from Rsh), and Enter is held on the dialog for a second: the
# button fills the fields once, and the repeats that follow the closed dialog start no run.
xdotool mousemove --window "$window" 116 170 click 1
xdotool key Tab
chart_menu Up Return
dialog=$(other_window) || fail "no fit dialog appeared"
ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
xdotool keydown Return
sleep 1
xdotool keyup Return
no_other_window || fail "the fit dialog stayed open"
sleep 1
[ ! -e Memo.txt ] || fail "holding Enter on the fit dialog started a run"

S=$(field_text 32)
Jo=$(field_text 64)
Jph=$(field_text 96)
Rs=$(field_text 128)
Rsh=$(field_text 160)
# n, as the settings dialog (Ctrl+,) shows it in its first field.
xdotool key ctrl+comma
settings=$(other_window) || fail "no settings dialog appeared"
ready_for_keys "$settings" || fail "the window $settings never had the focus"
"$read_clipboard" --clear || fail "the clipboard could not be emptied"
xdotool key ctrl+a ctrl+c
for _ in $(seq 100); do
  n=$("$read_clipboard" 2>/dev/null) && break
  sleep 0.1
done
[ -n "$n" ] || fail "nothing was copied from the settings dialog"
xdotool key Escape
no_other_window || fail "the settings dialog stayed open"
echo "xvfb fit test: fitted S=$S Jo=$Jo Jph=$Jph Rs=$Rs Rsh=$Rsh n=$n"

# The fitted cell is the one the curve was made of. The listed currents are the legacy
# search's, up to some 1e-8 A from the model's exact ones, so the fit meets the cell to
# about 1e-5, far closer than to the window's initial cell.
awk -v Jo="$Jo" -v Jph="$Jph" -v Rs="$Rs" -v Rsh="$Rsh" -v n="$n" 'BEGIN {
  split("2E-11 0.02 3 20000 1.3", truth, " "); split(Jo " " Jph " " Rs " " Rsh " " n, got, " ")
  for (i = 1; i <= 5; i++) { d = (got[i] - truth[i]) / truth[i]; if (d < 0) d = -d; if (d > 1e-4) exit 1 }
}' || fail "the fields do not hold the cell the curve was made of"
[ "$S" = 0.5 ] || fail "S is $S, not the area that was in Edit1"

# 測定, and the listing the batch command writes for the same texts.
[ ! -e Memo.txt ] || fail "Memo.txt written before any run"
xdotool mousemove --window "$window" 709 44 click 1
for _ in $(seq 600); do
  [ -e Memo.txt ] && [ "$(wc -l < Memo.txt)" -eq 1201 ] && break
  sleep 0.1
done
mkdir expected
(cd expected && "$batch" --n "$n" -- "$S" "$Jo" "$Jph" "$Rs" "$Rsh" > /dev/null)
cmp Memo.txt expected/Memo.txt || fail "the window's listing differs from the batch command's"

"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "xvfb fit test: loaded, fitted, filled and measured the fitted cell as the batch command does"
