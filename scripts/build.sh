#!/usr/bin/env bash
# Installs what the tests need and configures and builds everything into build/: the
# programs, their tests and benchmarks, the Python module and the manual pages. Arguments go
# to CMake's configure step, after the defaults, so that they win (-DSOLAR_IV_PYTHON=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh tests
# Named, not left to the cache: scripts/run.sh builds into the same directory without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLAR_IV_TESTS=ON \
  -DSOLAR_IV_BENCH=ON -DSOLAR_IV_PYTHON=ON "$@" >/dev/null
cmake --build build
