# Sourced by the scripts that drive the real program on a virtual X display.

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
