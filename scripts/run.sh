#!/usr/bin/env bash
# Builds the programs and starts the window; arguments go to the window (--help, --version).
# The listing file Memo.txt is written to the directory this script is started from.
#
#   bash scripts/run.sh [ARGUMENT...]
#   xvfb-run bash scripts/run.sh      # on a machine without a display
set -euo pipefail
here=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"

# Before anything is installed or built: without a display the window cannot open, and Qt
# would say so only after the whole build, in words that send the reader the wrong way.
# --help and --version answer without one.
needs_display=1
for arg in "$@"; do
  case "$arg" in
    --) break ;;
    -h | --help | --help-all | -v | --version) needs_display=0 ;;
  esac
done
if [ "$needs_display" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: the window needs a display and neither DISPLAY nor WAYLAND_DISPLAY is set; without one, run it on a virtual display: xvfb-run bash scripts/run.sh" >&2
  exit 2
fi

bash "$root/scripts/deps.sh" window
# Only what the window needs: no tests, benchmarks or Python module. scripts/build.sh and
# scripts/test.sh turn them on again in the same build directory.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSOLAR_IV_TESTS=OFF -DSOLAR_IV_BENCH=OFF -DSOLAR_IV_PYTHON=OFF >/dev/null
cmake --build "$root/build" --target solar-iv
cd "$here"
exec "$root/build/ui/solar-iv" "$@"
