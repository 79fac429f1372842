#!/usr/bin/env bash
# Runs that say how they were made, through the real window on a virtual X display, by real
# key and mouse events: a run with the defaults, then n 1.2 and T 320 typed into the
# settings dialog (Ctrl+,) and a second run; the runs CSV, saved through the chart's menu,
# keeps the first run's comment line as it always was and names n=1.2 T=320 on the second;
# Memo.txt holds exactly what the batch command lists for the two runs, no setting in it.
#
#   xvfb_run_settings.sh PROGRAM CLOSE_WINDOW BATCH_COMMAND
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
batch=$4
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8  # "." as the decimal separator of the fields and the listing

mkdir expected window
cd window
"$program" &
pid=$!

fail() {
  echo "xvfb run settings test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"

# The id of the dialog or menu that has just opened.
other_window() { other_window_of "$pid" "$window"; }

# Waits until only the main window is visible.
no_other_window() { only_window_of "$pid" "$window"; }

# 測定, then the wait until Memo.txt has grown past $1 bytes.
measure() {
  xdotool mousemove --window "$window" 709 44 click 1
  for _ in $(seq 600); do
    [ -e Memo.txt ] && [ "$(stat -c %s Memo.txt)" -gt "$1" ] && return 0
    sleep 0.1
  done
  fail "the run did not grow Memo.txt past $1 bytes"
}

measure 0
first=$(stat -c %s Memo.txt)

# The settings dialog from the keyboard; its first field is n, the second T; Enter is OK.
xdotool mousemove --window "$window" 116 42 click 1
xdotool key ctrl+comma
dialog=$(other_window) || fail "Ctrl+, opened no settings dialog"
sleep 0.5
xdotool key --window "$dialog" ctrl+a
xdotool type --delay 20 1.2
xdotool key Tab ctrl+a
xdotool type --delay 20 320
xdotool key Return
no_other_window || fail "the settings dialog stayed open"
sleep 0.3
measure "$first"

# データをCSVで保存…, the menu's third entry, and the file's path typed into its dialog.
xdotool mousemove --window "$window" 300 300 click 3
other_window > /dev/null || fail "no chart menu appeared"
sleep 0.3
xdotool key Down Down Down Return
dialog=$(other_window) || fail "no file dialog appeared"
ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
xdotool type --delay 20 "$PWD/runs.csv"
xdotool key Return
no_other_window || fail "the file dialog stayed open"
for _ in $(seq 100); do
  [ -s runs.csv ] && break
  sleep 0.1
done
[ -s runs.csv ] || fail "the runs CSV was not saved"

expected_comments='# run 1: S=0.5 Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000
# run 2: S=0.5 Jo=1e-12 Jph=0.01 Rs=10 Rsh=50000 n=1.2 T=320
run,V,I,P'
[ "$(sed -n 1,3p runs.csv)" = "$expected_comments" ] ||
  fail "the runs CSV begins otherwise: $(sed -n 1,3p runs.csv)"
echo "xvfb run settings test: $(sed -n 2p runs.csv)"
[ "$(grep -c '^1,' runs.csv)" -eq 1200 ] && [ "$(grep -c '^2,' runs.csv)" -eq 1200 ] ||
  fail "the runs CSV does not hold 1200 rows per run"

# The listing: the batch command's listings of the same two runs, the second without its
# header line, byte for byte; the settings are in no line of it.
(cd ../expected && "$batch" --listing default.txt 0.5 1E-12 0.01 10 50000 > /dev/null &&
  "$batch" --listing hot.txt --n 1.2 --T 320 0.5 1E-12 0.01 10 50000 > /dev/null &&
  { cat default.txt; tail -c +"$(($(head -n 1 hot.txt | wc -c) + 1))" hot.txt; } > both.txt)
cmp Memo.txt ../expected/both.txt || fail "Memo.txt is not the batch command's listing of the runs"

"$close_window" "$window" || fail "the window could not be closed"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "xvfb run settings test: passed"
