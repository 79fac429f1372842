#!/usr/bin/env bash
# A file the reader refuses, through the real window on a virtual X display by real keys
# and clicks: a source meter's current-over-time log has no voltage column. Ctrl+O, the path
# and Enter open the import dialog, whose warning says so in Japanese; Enter on the dialog
# then shows the error box, whose text is the same Japanese and whose details ("Show
# Details...") hold the reader's English original. Each text is read back as a user copies
# it, with a click, Ctrl+A and Ctrl+C, through the clipboard.
#
#   xvfb_refused_file.sh PROGRAM DATA_DIRECTORY READ_CLIPBOARD
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
data=$3
read_clipboard=$4
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!

fail() {
  echo "xvfb refused file test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
file="$data/current-log.csv"

# What Ctrl+A Ctrl+C copies from the widget of window $1 at ($2, $3), clicked first.
copied() { copied_from "$1" "$2" "$3" "$read_clipboard" || true; }

# Ctrl+O, the path typed into the file dialog, Enter: the import dialog previews the file.
dialog=$(open_import_dialog "$pid" "$window" "$file") || fail "no import dialog"

# The dialog's warning: the label's last line lies 70 pixels above the dialog's bottom,
# below it only the batch options' line and the buttons.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
warning=$(copied "$dialog" 30 $((HEIGHT - 70)))
japanese="$file: 2 行目: 電圧の列 (V、U、Voltage、Volt、Bias) がありません (列: 'Time (s)', 'Current (A)')"
english="$file: line 2: no voltage column (V, U, Voltage, Volt or Bias) among the columns 'Time (s)', 'Current (A)'"
[ "$warning" = "$japanese" ] || fail "the import dialog warns '$warning'"

# The file's first lines, copied from the dialog's view of them: what the clipboard holds
# until the box's text replaces it.
lines=$(copied "$dialog" 200 60)
[ "$lines" = "$(cat "$file")" ] || fail "the dialog shows the lines '$lines'"

# Enter takes the detected choices, as for any file: the reader's refusal is shown in the
# error box, captioned with the program's name.
xdotool mousemove --window "$dialog" 20 20
xdotool key Return
box=$(next_window_of "$pid" "$window" "$dialog" "$(basename "$program")") || fail "no error box"
ready_for_keys "$box" || fail "the window $box never had the focus"
eval "$(xdotool getwindowgeometry --shell "$box")"
shown=$(copied "$box" 150 20)
[ "$shown" = "$japanese" ] || fail "the box says '$shown'"

# "Show Details..." (its right button) opens the English original below the buttons; OK,
# left of it, closes the box.
xdotool mousemove --window "$box" $((WIDTH - 60)) $((HEIGHT - 22)) click 1
sleep 0.5
details=$(copied "$box" 150 $((HEIGHT + 40)))
[ "$details" = "$english" ] || fail "the box's details say '$details'"
xdotool mousemove --window "$box" $((WIDTH - 165)) $((HEIGHT - 22)) click 1
only_window_of "$pid" "$window" || fail "the box stayed open"

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "xvfb refused file test: passed"
