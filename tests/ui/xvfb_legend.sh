#!/usr/bin/env bash
# Twenty-five runs told apart by 実行ごとに色分け, through the real window on a virtual X
# display by real clicks and keys: each run with its own Rsh typed into the field, then
# the chart's menu entry; the SVG and PDF pictures, saved through the menu, name every run
# in their legend inside their own bounds, and no "ほか" line stands in their stead.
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
save_picture() {
  chart_menu Down Return
  dialog=$(other_window) || fail "no save dialog appeared"
  ready_for_keys "$dialog" || fail "the save dialog never had the focus"
  xdotool type --delay 10 "$PWD/$1"
  xdotool key Return
  no_other_window || fail "the save dialog stayed open"
  for _ in $(seq 100); do
    [ -s "$1" ] && break
    sleep 0.1
  done
  [ -s "$1" ] || fail "no picture $1 was saved"
}
save_picture legend.svg
save_picture legend.pdf

# Every run by its number and its Rsh, each once; no line summing up the rest.
for i in "${!shunts[@]}"; do
  name="$((i + 1)): Rsh=${shunts[$i]}"
  count=$(grep -o ">$name<" legend.svg | wc -l)
  [ "$count" -eq 1 ] || fail "the legend names '$name' $count times"
done
! grep -q "ほか" legend.svg || fail "the legend sums runs up instead of naming them"

# Each name starts inside the SVG's viewBox, with the translation of its group, and ends
# before its right edge by the name's width at most 7 pixels a character.
python3 - legend.svg <<'PY' || fail "a name stands outside the SVG picture"
import re, sys
svg = open(sys.argv[1], encoding="utf-8").read()
_, _, width, height = map(float, re.search(r'viewBox="([^"]*)"', svg).group(1).split())
dx = dy = 0.0
bad = []
for m in re.finditer(r'<g [^>]*>|<text [^>]*x="([-0-9.e]+)" y="([-0-9.e]+)"[^>]*>([^<]*)</text>', svg):
    if m.group(0).startswith("<g "):
        t = re.search(r'transform="matrix\(([^)]*)\)"', m.group(0))
        if t:
            dx, dy = map(float, t.group(1).split(",")[4:6])
        continue
    x, y, text = dx + float(m.group(1)), dy + float(m.group(2)), m.group(3)
    if re.match(r"\d+: Rsh=", text) and not (0 <= x and x + 7 * len(text) <= width and 0 < y <= height):
        bad.append(f"{text} at {x:.0f},{y:.0f} in {width:.0f}x{height:.0f}")
print("\n".join(bad), file=sys.stderr)
sys.exit(1 if bad else 0)
PY

# The PDF's words, with the boxes poppler finds for them, inside its page.
pdftotext -bbox legend.pdf legend.html
python3 - legend.html "${#shunts[@]}" <<'PY' || fail "a name stands outside the PDF page"
import re, sys
html = open(sys.argv[1], encoding="utf-8").read()
page = re.search(r'<page width="([0-9.]+)" height="([0-9.]+)"', html)
width, height = float(page.group(1)), float(page.group(2))
words = re.findall(r'<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>', html)
names = [w for w in words if w[4].startswith("Rsh=")]
bad = [w[4] for w in names if not (0 <= float(w[0]) and float(w[2]) <= width and 0 <= float(w[1]) and float(w[3]) <= height)]
if len(names) != int(sys.argv[2]) or bad:
    print(f"{len(names)} names, outside: {bad}", file=sys.stderr)
    sys.exit(1)
PY

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "xvfb legend test: passed"
