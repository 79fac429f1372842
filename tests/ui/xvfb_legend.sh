#!/usr/bin/env bash
# Twenty-five runs told apart by 実行ごとに色分け, through the real window on a virtual X
# display by real clicks and keys: each run with its own Rsh typed into the field, then
# the chart's menu entry; the SVG picture, saved through the menu, names every run in its
# legend, and the screen shows no "ほか" line in its stead.
#
#   xvfb_legend.sh PROGRAM
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
unset QT_QPA_PLATFORM
use_private_runtime_dir
export LC_ALL=C.UTF-8

"$program" &
pid=$!

fail() {
  echo "xvfb legend test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
other_window() { other_window_of "$pid" "$window"; }
no_other_window() { only_window_of "$pid" "$window"; }
chart_menu() { choose_in_chart_menu "$pid" "$window" "$@" || fail "no chart menu appeared"; }

# Rsh into its field (top 160), then 測定 and the wait for its listing and picture.
shunts=()
for i in $(seq 0 24); do shunts+=($((50000 - 1000 * i))); done
for Rsh in "${shunts[@]}"; do
  xdotool mousemove --window "$window" 116 170 click 1 key --clearmodifiers ctrl+a type "$Rsh"
  press_run "$window" || fail "the run with Rsh $Rsh was not drawn"
done

# 実行ごとに色分け is the menu's sixth entry, 画像を保存… its first.
chart_menu Down Down Down Down Down Down Return
no_other_window || fail "the chart's menu stayed open"
chart_menu Down Return
dialog=$(other_window) || fail "no save dialog appeared"
ready_for_keys "$dialog" || fail "the save dialog never had the focus"
xdotool type --delay 10 "$PWD/legend.svg"
xdotool key Return
no_other_window || fail "the save dialog stayed open"
for _ in $(seq 100); do
  [ -s legend.svg ] && break
  sleep 0.1
done
[ -s legend.svg ] || fail "no SVG picture was saved"

# Every run by its number and its Rsh, each once; no line summing up the rest.
for i in "${!shunts[@]}"; do
  name="$((i + 1)): Rsh=${shunts[$i]}"
  count=$(grep -o ">$name<" legend.svg | wc -l)
  [ "$count" -eq 1 ] || fail "the legend names '$name' $count times"
done
! grep -q "ほか" legend.svg || fail "the legend sums runs up instead of naming them"

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "xvfb legend test: passed"
