#!/usr/bin/env bash
# Builds the program and starts its window. The listing file Memo.txt is written to the
# directory this script is started from.
set -euo pipefail
here=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$here"
exec "$root/build/ui/solar-iv"
