#!/usr/bin/env bash
# What the window's fit takes and hands on, through the real window on a virtual X display
# by real keys. The import dialog's dark choice, detected or forced, is the one the fit
# works with: the curve is a source-measure unit's dark sweep whose noise puts two points
# near 0 V on the generating side, which the reader tells dark all the same, and a dark
# fit holds Jph at 0, which the dialog's button writes into the Jph field. And a cell that
# the stepping search cannot run over the default sweep (Voc 0.4 V, no series resistance:
# beyond reach at 0.8 V) is handed on with a sweep over the curve, so 測定 then runs it.
#
#   xvfb_fit_choices.sh PROGRAM READ_CLIPBOARD DATA_DIRECTORY
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
read_clipboard=$3
data=$4
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!

fail() {
  echo "xvfb fit choices test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
other_window() { other_window_of "$pid" "$window"; }
no_other_window() { only_window_of "$pid" "$window"; }
chart_menu() { choose_in_chart_menu "$pid" "$window" "$@" || fail "no chart menu appeared"; }

# A field's text, copied with Ctrl+A Ctrl+C from the field at the given top.
field_text() { copied_from "$window" 116 $(($1 + 10)) "$read_clipboard"; }

# Ctrl+O, the file, Enter; the keys $2... on the import dialog, the last of them Return;
# then フィット from the chart's menu and Enter on the fit dialog, whose default button
# fills the fields. Prints the Jph field's text.
fitted_jph() {
  local file=$1
  shift
  local dialog
  dialog=$(open_import_dialog "$pid" "$window" "$file") || fail "no import dialog for $file"
  xdotool key --delay 100 "$@"
  no_other_window || fail "the import dialog stayed open for $file"
  sleep 1
  chart_menu Up Return
  dialog=$(next_window_of "$pid" "$window" "" フィットの結果) || fail "no fit dialog appeared for $file"
  ready_for_keys "$dialog" || fail "the window $dialog never had the focus"
  xdotool key Return
  no_other_window || fail "the fit dialog stayed open for $file"
  sleep 0.5
  field_text 96
}

# The dark choice is the dialog's seventh: detected, 暗電流, 光照射 in that order. The dialog
# offers a file of the form just opened the choices it was opened with, so the second row's
# Down moves on from the first row's detected choice. dark.csv, of another form, is a dark
# diode's noise-free sweep, which a lit fit gives a Jph of a few 1e-14 A/cm².
cases=(
  # file | keys on the import dialog | Jph | why
  "noisy-dark.csv|Return|dark|the reader's verdict reaches the fit, noise on the generating side and all"
  "noisy-dark.csv|Tab Tab Tab Tab Tab Tab Down Return|dark|a curve forced dark is fitted without a photocurrent"
  "dark.csv|Tab Tab Tab Tab Tab Tab Down Down Return|lit|a dark curve forced lit is fitted with one"
)
for row in "${cases[@]}"; do
  IFS='|' read -r file keys expected why <<<"$row"
  # shellcheck disable=SC2086
  jph=$(fitted_jph "$data/$file" $keys)
  zero=$(awk -v j="$jph" 'BEGIN { print (j + 0 == 0 && j ~ /^[-+0-9.,eE]+$/) ? "dark" : "lit" }')
  [ "$zero" = "$expected" ] || fail "$why: the fitted Jph is '$jph'"
  echo "xvfb fit choices test: Jph '$jph' ($why)"
done

# The low-Voc cell of 0.03 A: fitted for the S field's 0.5 cm², handed on, and run by 測定
# with no error box.
jph=$(fitted_jph "$data/low-voc.csv" Return)
case $jph in 0.0599999*) ;; *) fail "the low-Voc cell's fitted Jph is '$jph'" ;; esac
[ ! -e Memo.txt ] || fail "a run before 測定"
press_run "$window" || fail "測定 ran nothing for the low-Voc cell"
sleep 1
boxes=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -cv "^$window\$" || true)
[ "$boxes" -eq 0 ] || fail "the low-Voc cell's run ended in a box"
lines=$(wc -l <Memo.txt)
[ "$lines" -gt 600 ] || fail "the low-Voc cell's listing has $lines lines"

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "xvfb fit choices test: passed"
