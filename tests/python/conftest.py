"""What every test of the module shares: the batch command, the golden listings and the
examples, as ctest names them (tests/python/CMakeLists.txt)."""

import os
import subprocess
from pathlib import Path

import pytest

MEASURE = os.environ.get("SOLAR_IV_MEASURE", "solar-iv-measure")
GOLDEN = Path(os.environ.get("SOLAR_IV_GOLDEN_DIR", Path(__file__).parents[1] / "golden"))
EXAMPLES = Path(os.environ.get("SOLAR_IV_EXAMPLES", Path(__file__).parents[2] / "data/examples"))


def golden_cases():
    """(name, [S, Jo, Jph, Rs, Rsh]) of every golden listing, the texts as typed."""
    cases = []
    for line in (GOLDEN / "cases.txt").read_text().splitlines():
        if line.strip():
            name, *texts = line.split()
            cases.append((name, texts))
    return cases


def measure(*args, cwd=None, input=None):
    """The batch command's run: (exit status, standard output bytes, standard error)."""
    done = subprocess.run([MEASURE, *map(str, args)], cwd=cwd, input=input,
                          capture_output=True, check=False)
    return done.returncode, done.stdout, done.stderr.decode()


@pytest.fixture
def scratch(tmp_path):
    return tmp_path
