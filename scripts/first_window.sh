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
