"""solar_iv.run against the golden listings and against the batch command's own run."""

import csv
import io

import numpy as np
import pytest

import solar_iv
from conftest import GOLDEN, golden_cases, measure


@pytest.mark.parametrize("name,texts", golden_cases(), ids=[c[0] for c in golden_cases()])
def test_golden_listing_byte_for_byte(name, texts):
    run = solar_iv.run(*texts)
    assert run.listing_bytes() == (GOLDEN / f"{name}.listing").read_bytes()
    expected = dict(line.split() for line in (GOLDEN / f"{name}.results").read_text().splitlines())
    assert run.texts == expected


# Numbers are taken as their repr: each row's numbers must give the listing of its texts.
NUMBER_CASES = [
    ("the window's initial values", (0.5, 1e-12, 0.01, 10, 50000), ("0.5", "1E-12", "0.01", "10", "50000")),
    ("floats with a fraction in repr", (0.3, 2e-13, 0.03, 0.5, 3000.0), ("0.3", "2E-13", "0.03", "0.5", "3000")),
    ("numpy scalars", (np.float64(0.8), np.float64(4e-12), 0.015, np.int64(3), 80000), ("0.8", "4E-12", "0.015", "3", "80000")),
]


@pytest.mark.parametrize("reason,numbers,texts", NUMBER_CASES, ids=[c[0] for c in NUMBER_CASES])
def test_numbers_are_their_round_trip_texts(reason, numbers, texts):
    assert solar_iv.run(*numbers).listing_bytes() == solar_iv.run(*texts).listing_bytes()


def test_run_parts_agree_with_the_listing_and_the_points_file(scratch):
    run = solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)
    lines = run.listing()
    assert lines[0] == "電圧値（V）　　　　電流（A）"
    assert len(lines) == 1201 == len(run.V) + 1
    status, out, _ = measure("--points", "-", "0.5", "1E-12", "0.01", "10", "50000", cwd=scratch)
    assert status == 0
    rows = list(csv.reader(io.StringIO(out.decode())))
    assert rows[0] == ["V", "I", "P"]
    points = np.array([[float(x) for x in row] for row in rows[1:]])
    np.testing.assert_array_equal(run.V, points[:, 0])
    np.testing.assert_array_equal(run.I, points[:, 1])
    np.testing.assert_array_equal(run.P, points[:, 2])
    assert run.figures["Isc"] * 1000 == pytest.approx(float(run.figure_texts["Isc"]), rel=1e-14)
    assert run.settings == {"n": 1.5, "T": 300.0, "k": 1.3807e-23, "q": 1.6022e-19, "Pin": 0.1,
                            "sweep": (-0.2, 1.0, 0.001), "si_constants": False, "solver": "stepping",
                            "model": "single", "Jo2": 0.0, "n2": 2.0}
    assert run.parameters == ("0.5", "1e-12", "0.01", "10", "50000")


SETTINGS_CASES = [
    ("n and T", dict(n=1.2, T=320), ["--n", "1.2", "--T", "320"]),
    ("Pin and a sweep", dict(Pin=0.08, sweep=(-0.1, 1.0, 0.01)), ["--Pin", "0.08", "--sweep", "-0.1:1:0.01"]),
    ("the exact solver", dict(solver="exact"), ["--solver", "exact"]),
    ("exact SI constants", dict(si_constants=True), ["--si-constants"]),
]


@pytest.mark.parametrize("reason,keywords,options", SETTINGS_CASES, ids=[c[0] for c in SETTINGS_CASES])
def test_settings_give_the_batch_commands_listing(reason, keywords, options, scratch):
    texts = ["0.5", "1E-12", "0.01", "10", "50000"]
    status, _, _ = measure("--listing", scratch / "Memo.txt", *options, *texts)
    assert status == 0
    run = solar_iv.run(*texts, **keywords)
    assert run.listing_bytes() == (scratch / "Memo.txt").read_bytes()
