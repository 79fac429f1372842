#!/usr/bin/env bash
# The import dialog through the real window on a virtual X display, by real keys: files as
# instruments and spreadsheets write them open with Ctrl+O, the path and Enter, then Enter
# on the dialog; a bare "V,I" file in mA gets its one-key switch (Alt+M); a file of two
# sweeps offers the first one by the keyboard; a header the reader does not know gets its
# columns named in their boxes. The runs CSV, saved through the chart's
# menu, says what was read.
#
#   xvfb_import.sh PROGRAM DATA_DIRECTORY
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
data=$3
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!

fail() {
  echo "xvfb import test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
other_window() { other_window_of "$pid" "$window"; }
no_other_window() { only_window_of "$pid" "$window"; }

chart_menu() { choose_in_chart_menu "$pid" "$window" "$@" || fail "no chart menu appeared"; }

# Ctrl+O, the path $1 typed into the file dialog, Enter; then the keys $2... on the import
# dialog, which the last of them (Return or Escape) closes. The keys go at typing speed, as
# a user types ahead: the last must not overtake what those before it chose.
import() {
  local file=$1
  shift
  open_import_dialog "$pid" "$window" "$file" >/dev/null || fail "no import dialog for $file"
  xdotool key "$@"
  no_other_window || fail "the import dialog stayed open for $file"
  xdotool mousemove --window "$window" 116 42
}

# The measured block of the runs CSV as "name count" and its first row's V and I.
seen() {
  rm -f seen.csv
  chart_menu Down Down Down Return
  local dialog
  dialog=$(other_window) || fail "no save dialog appeared"
  ready_for_keys "$dialog" || fail "the save dialog never had the focus"
  xdotool type --delay 10 "$PWD/seen.csv"
  xdotool key Return
  no_other_window || fail "the save dialog stayed open"
  for _ in $(seq 100); do
    [ -s seen.csv ] && break
    sleep 0.1
  done
  awk -F, '/^# measured: / { name = $0; sub(/^# measured: /, "", name); on = 1; next }
           on && /^[-0-9]/ && !row { row = $1 " " $2 }
           END { print name " | " row }' seen.csv
}

# Numbers compared as numbers: "expected actual" within a part in a million.
close_to() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-6 * (a < 0 ? -a : a) + 1e-15) }'; }

# The curve is read beside the window once the import dialog has closed, so the runs CSV
# may still hold the curve before it: it is saved again until it holds the curve expected,
# five times at most.
check() {  # what, expected block line, expected first V, expected first I
  local got name row v i
  for _ in $(seq 5); do
    got=$(seen)
    name=${got% | *}
    row=${got#* | }
    v=${row% *}
    i=${row#* }
    [ "$name" = "$2" ] && close_to "$3" "$v" && close_to "$4" "$i" && return 0
  done
  [ "$name" = "$2" ] || fail "$1: the runs CSV names '$name', not '$2'"
  fail "$1: the first point is ($v, $i), not ($3, $4)"
}

# A German spreadsheet: ';' between fields, ',' decimals, the current in mA and positive
# where the cell delivers power. Enter takes what the reader detects.
import "$data/german.csv" Return
check "the ';'/',' file" "german.csv (41 points)" -0.1 -0.035

# Forth and back: the last sweep by default, the first one chosen with the run box, the
# eighth of the dialog's choices, and Down.
import "$data/two-sweeps.csv" Return
check "the second sweep" "two-sweeps.csv (41 points)" -0.1 -0.03535
import "$data/two-sweeps.csv" Tab Tab Tab Tab Tab Tab Tab Down Return
check "the first sweep" "two-sweeps.csv (41 points)" -0.1 -0.035

# A dark curve of the same form opens as it is: a sweep it does not have is not offered.
import "$data/dark.csv" Return
check "the dark file" "dark.csv (41 points)" -0.1 -9.48990886e-13

# The same points in mA under a bare "V,I" header, and the field's S of 0.5 cm²: read as A
# they would be 35 A; the dialog's switch (Alt+M) reads them in mA.
import "$data/bare-ma.csv" alt+m Return
check "the bare-header mA file" "bare-ma.csv (41 points)" -0.1 -0.035

# The next file of that form is offered mA again, as the dialog shows it.
import "$data/two-sweeps.csv" Return
check "the unit offered again" "two-sweeps.csv (41 points)" -0.1 -3.535e-05

# A source-measure unit's export, its own lines before its header, opens as it is.
import "$data/keithley.csv" Return
check "the instrument's export" "keithley.csv (41 points)" -0.1 -0.035

# A header the reader does not know: its columns named in the voltage and current boxes,
# the dialog's third and fourth choices, whose first entry is "検出: なし".
import "$data/named-columns.txt" Tab Tab Down Tab Down Down Return
check "the columns named" "named-columns.txt (41 points)" -0.1 -0.035

# Escape on the dialog keeps the curve that was there.
import "$data/german.csv" Escape
check "a cancelled import" "named-columns.txt (41 points)" -0.1 -0.035

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "xvfb import test: passed"
