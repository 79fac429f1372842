#!/usr/bin/env bash
# The module as a Python user installs it outside Debian's package: pip install . into a
# fresh venv (with the system's site packages, whose numpy and setuptools Debian installs;
# no index is asked), and a wheel from python3 -m build, each then imported and run.
#
#   bash scripts/python_install_check.sh [SCRATCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=${1:-$(mktemp -d)}
mkdir -p "$scratch"
export SOLAR_IV_BUILD_DIR="$scratch/cmake-build"

check() {  # the interpreter of a venv: the package imports from there and runs a cell
  (cd "$scratch" && "$1" -c "
import solar_iv, sys
assert solar_iv.__file__.startswith(sys.prefix), solar_iv.__file__
print(solar_iv.__file__, solar_iv.__version__, solar_iv.run(0.5, 1e-12, 0.01, 10, 50000).figure_texts['Voc'])")
}

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --no-build-isolation --no-index --no-deps -q .
check "$scratch/venv/bin/python"

/usr/bin/python3 -m build --no-isolation --wheel --outdir "$scratch/dist" . >/dev/null
wheel=$(ls "$scratch"/dist/solar_iv-*.whl)
/usr/bin/python3 -m venv --system-site-packages "$scratch/wheel-venv"
"$scratch/wheel-venv/bin/pip" install --no-index --no-deps -q "$wheel"
check "$scratch/wheel-venv/bin/python"
echo "pip install . and $(basename "$wheel"): both import"
