#!/usr/bin/env bash
# Starts the real program on a virtual X display in an empty directory, presses 測定 with
# the mouse, waits for the listing file, closes the window and checks that the program
# exits with status 0.
#
#   xvfb_smoke.sh PROGRAM CLOSE_WINDOW
set -euo pipefail

source "$(dirname "$0")/../../scripts/first_window.sh"
[ "${1:-}" = --inside ] || rerun_under_xvfb 1024x768 "$0" "$@"
program=$2
close_window=$3
unset QT_QPA_PLATFORM  # the real window system this time
use_private_runtime_dir

"$program" &
pid=$!

fail() {
  echo "xvfb smoke test: $*" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

window=$(first_window_of "$pid") || fail "no window appeared"
[ ! -e Memo.txt ] || fail "Memo.txt written before any run"

# The button's centre, in client coordinates: it stands at 672, 32 and is 75 × 25.
xdotool mousemove --window "$window" 709 44 click 1

for _ in $(seq 600); do
  [ -e Memo.txt ] && break
  sleep 0.1
done
[ -e Memo.txt ] || fail "no Memo.txt after pressing the button"
lines=$(wc -l < Memo.txt)
[ "$lines" -eq 1201 ] || fail "Memo.txt has $lines lines, not the header and 1200 points"
header=$(head -c 28 Memo.txt | od -An -tx1 | tr -d ' \n')
[ "$header" = "936488b3926c816956816a8140814081408140936497ac816941816a" ] ||
  fail "Memo.txt does not start with the header line: $header"

"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "xvfb smoke test: the window ran one measurement and closed with status 0"
