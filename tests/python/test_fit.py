"""solar_iv.read_curve and solar_iv.fit against --fit --format json: the same record, from a
file, a Curve or arrays; errors; threads."""

import json
import threading

import numpy as np
import pytest

import solar_iv
from conftest import EXAMPLES, measure

MEASURED = EXAMPLES / "measured-cell.csv"


def fit_record(*args):
    status, out, err = measure("--fit", "--format", "json", *args)
    assert status == 0, err
    return json.loads(out)


# Each row: the module's call and the command's options for the same fit.
FITS = [
    ("the example's measured curve", lambda: solar_iv.fit(MEASURED), [MEASURED]),
    ("its area and temperature", lambda: solar_iv.fit(str(MEASURED), S=1, T=298.15),
     ["--S", "1", "--T", "298.15", MEASURED]),
    ("n kept", lambda: solar_iv.fit(MEASURED, n=1.4), ["--n", "1.4", MEASURED]),
    ("a Curve read first", lambda: solar_iv.fit(solar_iv.read_curve(MEASURED)), [MEASURED]),
    ("the bench cell's text columns", lambda: solar_iv.fit(EXAMPLES / "bench-cell.txt"),
     [EXAMPLES / "bench-cell.txt"]),
    ("a golden listing's points", lambda: solar_iv.fit(EXAMPLES / "Memo.txt", S=0.5),
     ["--S", "0.5", EXAMPLES / "Memo.txt"]),
    ("the example's dark curve", lambda: solar_iv.fit(EXAMPLES / "dark-cell.csv"),
     [EXAMPLES / "dark-cell.csv"]),
    ("a dark curve said to be one", lambda: solar_iv.fit(EXAMPLES / "dark-cell.csv", dark=True),
     ["--dark", EXAMPLES / "dark-cell.csv"]),
]


@pytest.mark.parametrize("reason,call,args", FITS, ids=[f[0] for f in FITS])
def test_the_same_record_as_the_command(reason, call, args):
    assert call().to_dict() == fit_record(*args)


def test_arrays_fit_as_their_file():
    curve = solar_iv.read_curve(MEASURED)
    from_arrays = solar_iv.fit(curve.V, curve.I)
    record = fit_record(MEASURED)
    record_arrays = from_arrays.to_dict()
    assert record_arrays.pop("file") == "the arrays"
    record.pop("file")
    # The arrays are in this program's sign already, the file in the generator's.
    assert record_arrays.pop("sign") == "load" and record.pop("sign") == "generator"
    assert record_arrays == record
    # Generator's sign and mA, detected and taken as a file's.
    flipped = solar_iv.fit(curve.V, -1000 * curve.I, mA=True)
    assert flipped.to_dict()["parameters"] == record["parameters"]


def test_the_fit_object():
    f = solar_iv.fit(MEASURED)
    record = f.to_dict()
    assert f.rmse == record["rmse"]
    assert len(f.residuals) == len(solar_iv.read_curve(MEASURED).V)
    assert np.sqrt(np.mean(f.residuals ** 2)) == pytest.approx(f.rmse, rel=1e-12)
    assert abs(f.max_residual) == pytest.approx(np.max(np.abs(f.residuals)), rel=1e-12)
    assert set(f.parameters) == {"S", "Jo", "Jph", "Rs", "Rsh", "n"}
    assert f.parameters["S"].fixed and not f.parameters["n"].fixed
    value, std_error, bound, fixed, text = f.parameters["Jph"]
    assert float(text) == pytest.approx(value, rel=1e-13)
    assert f.command.startswith("solar-iv-measure ")
    run = f.run()
    assert run.figures["Voc"] == f.figures["Voc"]
    assert -1000 * run.figures["Isc"] == pytest.approx(f.figures["Isc"], rel=1e-15)
    assert f.error is None


def test_read_curve():
    curve = solar_iv.read_curve(MEASURED)
    assert curve.sign == "generator" and curve.sign_detected
    assert np.all(np.diff(curve.V) >= 0)
    assert curve.I[0] < 0  # this program's sign: the cell delivers power at 0 V
    forced = solar_iv.read_curve(MEASURED, sign="generator", voltage_column="Voltage (V)",
                                 current_column="Current (mA)")
    assert not forced.sign_detected
    np.testing.assert_array_equal(forced.I, curve.I)


def test_read_options_as_the_commands(tmp_path):
    # A ";"-table with "," decimals and a density in mA/cm2, read as the command reads it.
    lines = (EXAMPLES / "measured-cell.csv").read_text().splitlines()
    rows = [line.split(",") for line in lines[2:]]
    text = "V;J\n" + "".join(f"{v.replace('.', ',')};{float(i) / 2:.6f}".replace(".", ",") + "\n"
                             for v, i, _ in rows)
    (tmp_path / "cell.csv").write_text(text)
    options = dict(S=2, unit="mA/cm2", separator=";", decimal_separator=",", sign="generator")
    curve = solar_iv.read_curve(tmp_path / "cell.csv", **options)
    assert curve.unit == "mA/cm2" and curve.columns == ["V", "J"] and not curve.sign_detected
    np.testing.assert_allclose(curve.I, solar_iv.read_curve(MEASURED).I, rtol=1e-5)
    record = fit_record("--S", "2", "--unit", "mA/cm2", "--separator", ";", "--decimal-separator", ",",
                        "--sign", "generator", tmp_path / "cell.csv")
    assert solar_iv.fit(curve, S=2).to_dict() == record
    dark = solar_iv.read_curve(EXAMPLES / "dark-cell.csv")
    assert dark.dark and dark.dark_detected


ERRORS = [
    ("a missing file", lambda: solar_iv.read_curve("no-such.csv"), solar_iv.CurveError,
     "no-such.csv: cannot read"),
    ("the wrong sign forced", lambda: solar_iv.read_curve(MEASURED, sign="load"), solar_iv.CurveError,
     "the wrong way for the load sign"),
    ("an unknown sign", lambda: solar_iv.read_curve(MEASURED, sign="up"), ValueError,
     "'up' is neither generator nor load"),
    ("run 0", lambda: solar_iv.read_curve(MEASURED, run=0), ValueError, "run"),
    ("an unknown unit", lambda: solar_iv.read_curve(MEASURED, unit="uA"), ValueError,
     "'uA' is none of A, mA, A/cm2 and mA/cm2"),
    ("mA against another unit", lambda: solar_iv.read_curve(MEASURED, mA=True, unit="A"), ValueError,
     "contradict"),
    ("a decimal comma in a comma table", lambda: solar_iv.read_curve(MEASURED, decimal_separator=","),
     ValueError, "needs another separator"),
    ("dark as a text", lambda: solar_iv.read_curve(MEASURED, dark="yes"), TypeError, "dark"),
    ("too few points", lambda: solar_iv.fit([0.0, 0.5], [-1.0, 1.0]), solar_iv.CurveError,
     "a fit needs at least"),
    ("arrays of different lengths", lambda: solar_iv.fit([0.0, 0.5], [1.0]), ValueError, "same length"),
    ("no area", lambda: solar_iv.fit(MEASURED, S=0), ValueError, "area must be above 0"),
    ("a number for the curve", lambda: solar_iv.fit(42), TypeError, "fit takes"),
]


@pytest.mark.parametrize("reason,call,kind,message", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors(reason, call, kind, message):
    with pytest.raises(kind, match=message):
        call()


# Curves that read but cannot be fitted, or cannot be read: the record's error, word for word.
UNFITTABLE = [
    ("a current that never crosses 0 A", [0.0] * 11, solar_iv.CurveError),
    ("currents of 1E300 A", [-1e300] * 7 + [1e300] * 4, solar_iv.FitError),
]


@pytest.mark.parametrize("reason,currents,kind", UNFITTABLE, ids=[u[0] for u in UNFITTABLE])
def test_the_commands_error_for_a_curve_it_cannot_fit(reason, currents, kind, tmp_path):
    voltages = [v / 10 for v in range(-2, 9)]
    (tmp_path / "curve.csv").write_text("V,I\n" + "".join(f"{v!r},{i!r}\n" for v, i in zip(voltages, currents)))
    status, out, _ = measure("--fit", "--format", "json", tmp_path / "curve.csv")
    assert status != 0
    with pytest.raises(kind) as caught:
        solar_iv.fit(tmp_path / "curve.csv")
    assert str(caught.value) == json.loads(out)["error"]


def test_threads_give_the_serial_fits():
    curve = solar_iv.read_curve(MEASURED)
    temperatures = [290, 295, 300, 305, 310, 315]
    serial = [solar_iv.fit(curve, T=t).to_dict() for t in temperatures]
    parallel = [None] * len(temperatures)

    def work(i):
        parallel[i] = solar_iv.fit(curve, T=temperatures[i]).to_dict()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(temperatures))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert parallel == serial


def test_fits_and_exact_currents_at_once_give_the_serial_results():
    curve = solar_iv.read_curve(MEASURED)
    V = np.linspace(-0.2, 1.0, 50001)
    jobs = [("fit", t) for t in (295, 300, 305)] + [("exact", r) for r in (1, 5, 10, 20)]

    def result(job):
        kind, value = job
        if kind == "fit":
            return solar_iv.fit(curve, T=value).to_dict()
        return solar_iv.exact_current(V, 0.5, 1e-12, 0.01, value, 50000).tolist()

    serial = [result(job) for job in jobs]
    parallel = [None] * len(jobs)

    def work(i):
        parallel[i] = result(jobs[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert parallel == serial
