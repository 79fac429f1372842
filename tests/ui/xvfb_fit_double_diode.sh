#!/usr/bin/env bash
# The double-diode fit through the real window on a virtual X display, by real key events:
# 設定… モデル 二ダイオード, a curve of a cell with a second diode loaded with Ctrl+O, the
# chart menu's フィット; the dialog's table, copied with Ctrl+C, holds the double-diode
# parameters, Jo2 found again, and the comparison's sentence.
#
#   xvfb_fit_double_diode.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD BATCH_COMMAND
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
read_clipboard=$4
batch=$5
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8  # "." as the decimal separator of the fields and the table

# The exact points of a cell whose second diode carries the low-voltage current.
mkdir made window
(cd made && "$batch" --points curve.csv --solver exact --model double --Jo2 1E-8 \
  0.5 1E-12 0.01 10 50000 > /dev/null)
curve="$PWD/made/curve.csv"

cd window
"$program" &
pid=$!

fail() {
  echo "xvfb double-diode fit test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
other_window() { other_window_of "$pid" "$window"; }
no_other_window() { only_window_of "$pid" "$window"; }

# Pixels in the measured rings' navy, as ui.XvfbFit counts them.
navy_pixels() {
  import -window "$window" "$1"
  convert "$1" -depth 8 txt:- | awk -F'[(),]' 'NR > 1 {
    r = $3 + 0; g = $4 + 0; b = $5 + 0
    if (r < 48 && g < 48 && b >= 96 && b <= 176) n++
  } END { print n + 0 }'
}

# 設定…: from its first field n, the eighth Tab reaches モデル, Down chooses 二ダイオード,
# the next Tab its Jo2 field; Enter is OK.
xdotool mousemove --window "$window" 116 42 click 1
xdotool key ctrl+comma
dialog=$(other_window) || fail "Ctrl+, opened no settings dialog"
ready_for_keys "$dialog" || fail "the settings dialog never had the focus"
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Down Tab ctrl+a
xdotool type --delay 20 1E-8
xdotool key Return
no_other_window || fail "the settings dialog stayed open (refused the double-diode settings?)"

import=$(open_import_dialog "$pid" "$window" "$curve") || fail "the curve's dialogs did not appear"
xdotool key Return
no_other_window || fail "the import dialog stayed open"
# The curve is read off the window's thread: its rings show once it is loaded.
loaded=no
for _ in $(seq 300); do
  if [ "$(navy_pixels shown.png)" -gt 500 ]; then
    loaded=yes
    break
  fi
  sleep 0.1
done
[ "$loaded" = yes ] || fail "the curve's rings never showed"

# フィット, the menu's last entry; the fit runs off the window's thread too.
choose_in_chart_menu "$pid" "$window" Up Return || fail "no chart menu appeared"
dialog=
for _ in $(seq 12); do
  dialog=$(next_window_of "$pid" "$window" none フィットの結果) && break
done
[ -n "$dialog" ] || fail "no fit dialog appeared"
ready_for_keys "$dialog" || fail "the fit dialog never had the focus"
"$read_clipboard" --clear || fail "the clipboard could not be emptied"
xdotool key ctrl+c
table=
for _ in $(seq 100); do
  table=$("$read_clipboard" 2>/dev/null) && break
  sleep 0.1
done
[ -n "$table" ] || fail "nothing was copied from the fit dialog"
grep -q '^二ダイオードモデル' <<< "$table" || fail "the table has no double-diode rows: $table"
jo2=$(awk -F'\t' '$1 == "Jo2" { print $2 }' <<< "$table")
awk -v j="$jo2" 'BEGIN { d = (j - 1e-8) / 1e-8; if (d < 0) d = -d; exit !(d < 0.05) }' ||
  fail "Jo2 is $jo2, not the 1E-8 the curve was made with"
sentence=$(awk -F'\t' '$1 == "比較" { print $2 }' <<< "$table")
grep -q '^the second diode lowers the RMSE by .* and is justified' <<< "$sentence" ||
  fail "the comparison says: $sentence"
echo "xvfb double-diode fit test: Jo2 $jo2; $sentence"
xdotool key Escape
no_other_window || fail "the fit dialog stayed open"

"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "xvfb double-diode fit test: passed"
