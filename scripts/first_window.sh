# Sourced by the scripts that drive the real program on a virtual X display.

# Runs the test script $2 once more on a virtual X display of size $1 (as "1024x768"), with
# --inside and its arguments $3... made absolute, in a directory of its own that is removed
# when it ends, whatever the end; exits with the script's status. A test script calls this
# first, unless it already runs inside.
rerun_under_xvfb() {
  local screen=$1 self arg work status=0
  self=$(realpath "$2")
  shift 2
  local absolute=()
  for arg in "$@"; do absolute+=("$(realpath "$arg")"); done
  work=$(mktemp -d)
  (cd "$work" && on_new_display "$screen" bash "$self" --inside "${absolute[@]}") || status=$?
  rm -rf "$work"
  exit "$status"
}

# Runs the command $2... on a new virtual X display of size $1 (as "1024x768") and returns its
# status. The server picks its display number itself (-displayfd) and holds it from then on:
# xvfb-run -a takes the first number without a lock file, so two tests that CTest starts at
# the same moment could take the same one, and the one whose server lost drew on the other's
# display, or found none. The display takes a fresh cookie, as xvfb-run's does.
on_new_display() {
  local screen=$1 dir cookie number server status=0
  shift
  dir=$(mktemp -d)
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server accepts every cookie of its file, whatever display the entry names; the
  # client's file needs the real number, known only once the server is up.
  : >"$dir/server"
  : >"$dir/client"
  xauth -q -f "$dir/server" add :0 . "$cookie"
  mkfifo "$dir/ready"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -auth "$dir/server" \
    3>"$dir/ready" 2>"$dir/log" &
  server=$!
  read -r number <"$dir/ready" || true
  if [ -z "$number" ]; then
    echo "the virtual X server did not start:" >&2
    cat "$dir/log" >&2
    rm -rf "$dir"
    return 1
  fi
  xauth -q -f "$dir/client" add ":$number" . "$cookie"
  DISPLAY=":$number" XAUTHORITY="$dir/client" "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$dir"
  return "$status"
}

# Prints the id of the first visible window of process $1 once it appears; fails when none
# has appeared after 10 s.
first_window_of() {
  local window
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Prints the id of the window titled $4 that process $1 shows after its dialog $3 has gone
# (neither its window $2 nor $3); fails after 10 s. Popups and the like are passed over.
next_window_of() {
  local id
  for _ in $(seq 100); do
    if ! xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -qx "$3"; then
      for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        if [ "$id" != "$2" ] && [ "$id" != "$3" ] &&
          [ "$(xdotool getwindowname "$id" 2>/dev/null || true)" = "$4" ]; then
          echo "$id"
          return 0
        fi
      done
    fi
    sleep 0.1
  done
  return 1
}

# Prints the id of a visible window of process $1 other than its window $2 (a dialog or a
# menu) once one appears; fails after $3 tenths of a second (10 s unless given).
other_window_of() {
  local id
  for _ in $(seq "${3:-100}"); do
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
      if [ "$id" != "$2" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Right-clicks window $2 of process $1 at ($3, $4) until a menu of the process shows, and
# prints the menu's id; fails after six tries of 5 s each. A click that arrives while the
# window is still finishing a run is dropped, as the window drops all input given during a
# run, so one click alone may open nothing on a busy machine.
open_menu_of() {
  local id
  for _ in $(seq 6); do
    xdotool mousemove --window "$2" "$3" "$4" click 3
    if id=$(other_window_of "$1" "$2" 50); then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Opens the chart's menu of window $2 of process $1 at a point of its plot area and presses
# the keys $3... that choose an entry; fails where no menu opens.
choose_in_chart_menu() {
  local pid=$1 window=$2
  shift 2
  # Once the menu is mapped, Qt hands every key the program gets to it.
  open_menu_of "$pid" "$window" 300 300 > /dev/null || return 1
  xdotool key "$@"
}

# Waits until process $1 shows no visible window but its window $2; fails after 10 s.
only_window_of() {
  for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -cv "^$2\$")" -eq 0 ] &&
      return 0
    sleep 0.1
  done
  return 1
}

# A runtime directory of the program's own under the working directory, private as Qt
# asks it to be, so that nothing of the user's session leaks into a run.
use_private_runtime_dir() {
  export XDG_RUNTIME_DIR="$PWD/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# Saves a picture to $1 once what it shows has settled: import's arguments $2... taken twice
# in a row give the same pixels, so that a repaint or a menu still opening is never caught
# halfway, however busy the machine is. Fails when it has not settled after 100 takes.
# The pictures carry no metadata (-strip), so that the same pixels are the same bytes and
# a byte comparison, far cheaper than ImageMagick's, tells them apart.
settled_picture() {
  local out=$1
  shift
  local previous="$out.previous.png"
  import "$@" -strip "$previous"
  for _ in $(seq 100); do
    import "$@" -strip "$out"
    if cmp -s "$previous" "$out"; then
      rm -f "$previous"
      return 0
    fi
    mv "$out" "$previous"
  done
  rm -f "$previous"
  echo "the picture for $out kept changing" >&2
  return 1
}

# Waits until the file $1 is longer than $2 bytes (a run has appended its listing); fails
# after 60 s.
file_grew() {
  for _ in $(seq 600); do
    [ -e "$1" ] && [ "$(stat -c %s "$1")" -gt "$2" ] && return 0
    sleep 0.1
  done
  echo "$1 did not grow" >&2
  return 1
}

# Waits until window $1 (a dialog just shown) has the keyboard focus, so that keys typed
# next reach it; fails after 10 s.
focused() {
  for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "window $1 never had the focus" >&2
  return 1
}

# Waits until window $2's picture differs from the picture $1 (made by settled_picture)
# taken before an action and has settled again: the action's result has been drawn. Fails
# after 60 s.
picture_changed() {
  for _ in $(seq 600); do
    import -window "$2" -strip .now.png
    if ! cmp -s "$1" .now.png; then
      settled_picture .settled.png -window "$2"
      rm -f .now.png .settled.png
      return 0
    fi
    sleep 0.1
  done
  rm -f .now.png
  echo "the window did not change" >&2
  return 1
}

# Presses 測定 (at its centre, x 709, y 44) in window $1 and waits until the run has been
# drawn: the listing Memo.txt has grown and the window's picture has changed from before
# the press and settled. Clicks and keys given while a run is under way are dropped, so the
# next step must not start before this. The picture before is taken with the button held
# down: the button has the focus then, so no text cursor blinks in it and it settles at
# once, and the run starts only on the release. Fails after 60 s.
press_run() {
  local size=0
  [ -e Memo.txt ] && size=$(stat -c %s Memo.txt)
  xdotool mousemove --window "$1" 709 44 mousedown 1
  settled_picture .before-run.png -window "$1" || { xdotool mouseup 1; return 1; }
  xdotool mouseup 1
  file_grew Memo.txt "$size"
  picture_changed .before-run.png "$1" || { echo "the window did not show the run" >&2; return 1; }
  rm -f .before-run.png
}

# Prints what Ctrl+A Ctrl+C copies from the widget of window $1 at ($2, $3), clicked first,
# as the program $4 (tests/ui/read_clipboard) reads the clipboard. The clipboard is emptied
# first, so that what is read is the copy and not an earlier one: it is read as soon as it
# has an owner again. Fails when nothing was copied after 10 s.
copied_from() {
  "$4" --clear || return 1
  xdotool mousemove --window "$1" "$2" "$3" click 1
  xdotool key ctrl+a ctrl+c
  for _ in $(seq 100); do
    "$4" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing was copied from ($2, $3)" >&2
  return 1
}

# Moves the pointer onto window $1, a dialog just shown, and waits until it has the
# keyboard focus, so that the keys typed next reach it; fails after 10 s.
ready_for_keys() {
  xdotool mousemove --window "$1" 20 20
  focused "$1"
}

# Ctrl+O in window $2 of process $1, the path $3 typed into the file dialog, Enter; prints
# the id of the import dialog that follows once the pointer rests on it, ready for keys.
# Fails where the file dialog or the import dialog does not appear.
open_import_dialog() {
  xdotool mousemove --window "$2" 116 42 click 1
  xdotool key ctrl+o
  local files import
  files=$(other_window_of "$1" "$2") || { echo "no file dialog appeared for $3" >&2; return 1; }
  ready_for_keys "$files" || return 1
  xdotool type --delay 20 "$3"
  xdotool key Return
  import=$(next_window_of "$1" "$2" "$files" 測定データの読み込み) ||
    { echo "no import dialog appeared for $3" >&2; return 1; }
  ready_for_keys "$import" || return 1
  echo "$import"
}
