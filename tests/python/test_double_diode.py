"""The double-diode model through the module: run, exact_current and study against the batch
command's --model double, and Jo2 = 0 as the single-diode model, bit for bit."""

import csv
import io

import numpy as np
import pytest

import solar_iv
from conftest import measure

CELL = ["0.5", "1E-12", "0.01", "10", "50000"]


def exact_points(*options):
    status, out, err = measure("--solver", "exact", *options, "--points", "-", *CELL)
    assert status == 0, err
    rows = [r for r in csv.reader(io.StringIO(out.decode())) if r and not r[0].startswith("#")]
    return np.array([[float(x) for x in r[:2]] for r in rows[1:]])


# Each row: the second diode, as the module and the command take it.
SECOND_DIODES = [
    ("a recombination diode of n2 = 2", dict(Jo2=1e-8), ["--Jo2", "1e-8"]),
    ("n2 = 1.8", dict(Jo2=5e-9, n2=1.8), ["--Jo2", "5e-9", "--n2", "1.8"]),
]


@pytest.mark.parametrize("reason,keywords,options", SECOND_DIODES, ids=[d[0] for d in SECOND_DIODES])
def test_run_and_exact_current_as_the_commands(reason, keywords, options, tmp_path):
    status, _, err = measure("--listing", tmp_path / "Memo.txt", "--model", "double", "--solver",
                             "exact", *options, *CELL)
    assert status == 0, err
    run = solar_iv.run(*CELL, model="double", solver="exact", **keywords)
    assert run.listing_bytes() == (tmp_path / "Memo.txt").read_bytes()
    assert run.settings["model"] == "double" and run.settings["Jo2"] == keywords["Jo2"]
    points = exact_points("--model", "double", *options)
    I = solar_iv.exact_current(points[:, 0], *map(float, CELL), **keywords)
    assert np.max(np.abs(I - points[:, 1]) / np.spacing(np.abs(points[:, 1]))) <= 1


def test_no_second_diode_is_the_single_diode_model():
    V = np.linspace(-0.2, 1.0, 1201)
    np.testing.assert_array_equal(solar_iv.exact_current(V, *map(float, CELL), Jo2=0),
                                  solar_iv.exact_current(V, *map(float, CELL)))
    # Jo2 broadcasts like every parameter; each point starts cold there, within an ulp.
    both = solar_iv.exact_current(V[:, None], *map(float, CELL), Jo2=np.array([0, 1e-8]))
    single = solar_iv.exact_current(V, *map(float, CELL))
    assert np.max(np.abs(both[:, 0] - single) / np.spacing(np.abs(single))) <= 1
    forward = V > 0.3  # where the second diode conducts, it adds to the current
    assert np.all(both[forward, 1] > both[forward, 0])


def test_a_study_with_jo2_and_n2_columns_as_the_commands(tmp_path):
    table = {"S": [0.5, 0.5, 0.5], "Jo": [1e-12] * 3, "Jph": [0.01] * 3, "Rs": [10, 10, 10],
             "Rsh": [5e4] * 3, "Jo2": [0, 1e-8, 1e-7], "n2": [2, 2, 1.5]}
    (tmp_path / "t.csv").write_text("S,Jo,Jph,Rs,Rsh,Jo2,n2\n" + "".join(
        ",".join(repr(float(v)) for v in row) + "\n" for row in zip(*table.values())))
    status, out, err = measure("--table", tmp_path / "t.csv", "-q", "--model", "double", "--solver", "exact")
    assert status == 0, err
    rows = list(csv.DictReader(io.StringIO(out.decode())))
    result = solar_iv.study(table, model="double", solver="exact")
    assert [result["Voc"][i] for i in range(3)] == [float(r["Voc"]) for r in rows]
    assert len(set(result["Voc"])) == 3


BAD = [
    ("the double model with the stepping search", dict(model="double", Jo2=1e-8), ValueError,
     "the double-diode model is computed with the exact solver"),
    ("Jo2 without the double model", dict(Jo2=1e-8), ValueError, "double"),
    ("an unknown model", dict(model="triple"), ValueError, "'triple'"),
    ("n2 of 0", dict(model="double", solver="exact", Jo2=1e-8, n2=0), ValueError, "n2"),
]


@pytest.mark.parametrize("reason,keywords,kind,message", BAD, ids=[b[0] for b in BAD])
def test_bad_second_diodes(reason, keywords, kind, message):
    with pytest.raises(kind, match=message):
        solar_iv.run(*CELL, **keywords)


# Each row: the module's double-diode fit and the command's options for it.
DOUBLE_FITS = [
    ("n2 held at 2", dict(model="double"), ["--model", "double"]),
    ("n2 held at 1.8", dict(model="double", n2=1.8), ["--model", "double", "--n2", "1.8"]),
    ("n2 fitted", dict(model="double", n2=None), ["--model", "double", "--n2", "free"]),
]


@pytest.mark.parametrize("reason,keywords,options", DOUBLE_FITS, ids=[d[0] for d in DOUBLE_FITS])
def test_the_double_diode_fit_as_the_commands(reason, keywords, options):
    from conftest import EXAMPLES
    import json

    path = EXAMPLES / "measured-cell.csv"
    status, out, err = measure("--fit", "--format", "json", *options, path)
    assert status == 0, err
    record = json.loads(out)
    with pytest.warns(solar_iv.SolarIVWarning):
        f = solar_iv.fit(path, **keywords)
    assert f.to_dict() == record
    assert f.model == "double"
    expected = record["doubleDiode"]
    comparison = f.model_comparison
    for name in ("rmseSingle", "rmseDouble", "aicSingle", "aicDouble", "bicSingle", "bicDouble", "F",
                 "p", "justified", "sentence"):
        snake = {"rmseSingle": "rmse_single", "rmseDouble": "rmse_double", "aicSingle": "aic_single",
                 "aicDouble": "aic_double", "bicSingle": "bic_single", "bicDouble": "bic_double"}.get(name, name)
        assert comparison[snake] == expected["modelComparison"][name], name
    for name in ("Jph", "Jo", "n", "Jo2", "n2", "Rs", "Rsh"):
        assert f.double["parameters"][name].value == expected[name]["value"], name
    assert f.double["Jo2_undetermined"] == expected["Jo2Undetermined"]
    assert f.double["rmse"] == expected["rmse"] <= f.rmse * (1 + 1e-9)
    assert len(f.double["residuals"]) == len(f.residuals)


def test_the_double_diode_fit_refuses_a_robust_loss():
    from conftest import EXAMPLES

    with pytest.raises(ValueError, match="linear loss only"):
        solar_iv.fit(EXAMPLES / "measured-cell.csv", model="double", loss="soft-l1")
    assert solar_iv.fit(EXAMPLES / "measured-cell.csv").model_comparison is None
