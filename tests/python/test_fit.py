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


# A cell like a lab's (S 1 cm², Jo, Jph [A/cm²], Rs, Rsh [Ω], n) and the curves it gives.
CELL = dict(S=1, Jo=1e-11, Jph=0.03, Rs=3, Rsh=5000, n=1.4)


def cell_current(V):
    """The cell's exact current [A], this program's sign."""
    c = CELL
    return solar_iv.exact_current(np.asarray(V, dtype=float), c["S"], c["Jo"], c["Jph"], c["Rs"],
                                  c["Rsh"], n=c["n"])


def cell_voc():
    low, high = 0.0, 2.0
    for _ in range(200):
        mid = (low + high) / 2
        if cell_current(mid) < 0:
            low = mid
        else:
            high = mid
    return low


def write_curve(path, V, I):
    path.write_text("V,I\n" + "".join(f"{v!r},{i!r}\n" for v, i in zip(V, I)))
    return path


@pytest.fixture(scope="module")
def curves(tmp_path_factory):
    """The lab's curves as files: V [V], I [A] in this program's sign, with a little noise."""
    d = tmp_path_factory.mktemp("curves")
    rng = np.random.default_rng(7)
    voc = cell_voc()
    # A flasher's sweep ends on the measured open-circuit point, at exactly 0 A.
    V = np.linspace(-0.2, voc, 26)
    I = cell_current(V) + rng.normal(0, 3e-6, V.size)
    I[-1] = 0.0
    write_curve(d / "ends-at-voc.csv", V, I)
    # A sweep that stops at 0.9 Voc never reaches 0 A.
    V = np.linspace(0, 0.9 * voc, 30)
    write_curve(d / "short-of-voc.csv", V, cell_current(V) + rng.normal(0, 3e-6, V.size))
    # 100 points, three of them wild.
    V = np.linspace(-0.1, voc, 100)
    I = cell_current(V) + rng.normal(0, 3e-6, V.size)
    I[[20, 50, 80]] += [2e-3, -1.5e-3, 1e-3]
    write_curve(d / "outliers.csv", V, I)
    return d


# Each row: the module's call and the command's options for the same fit (given the
# directory of the lab's curves).
FITS = [
    ("the example's measured curve", lambda d: solar_iv.fit(MEASURED), lambda d: [MEASURED]),
    ("its area and temperature", lambda d: solar_iv.fit(str(MEASURED), S=1, T=298.15),
     lambda d: ["--S", "1", "--T", "298.15", MEASURED]),
    ("n kept", lambda d: solar_iv.fit(MEASURED, n=1.4), lambda d: ["--n", "1.4", MEASURED]),
    ("a Curve read first", lambda d: solar_iv.fit(solar_iv.read_curve(MEASURED)),
     lambda d: [MEASURED]),
    ("the bench cell's text columns", lambda d: solar_iv.fit(EXAMPLES / "bench-cell.txt"),
     lambda d: [EXAMPLES / "bench-cell.txt"]),
    ("a golden listing's points", lambda d: solar_iv.fit(EXAMPLES / "Memo.txt", S=0.5),
     lambda d: ["--S", "0.5", EXAMPLES / "Memo.txt"]),
    ("the example's dark curve", lambda d: solar_iv.fit(EXAMPLES / "dark-cell.csv"),
     lambda d: [EXAMPLES / "dark-cell.csv"]),
    ("a dark curve said to be one", lambda d: solar_iv.fit(EXAMPLES / "dark-cell.csv", dark=True),
     lambda d: ["--dark", EXAMPLES / "dark-cell.csv"]),
    ("a curve ending at (Voc, 0 A)", lambda d: solar_iv.fit(d / "ends-at-voc.csv"),
     lambda d: [d / "ends-at-voc.csv"]),
    ("a curve stopping at 0.9 Voc", lambda d: solar_iv.fit(d / "short-of-voc.csv"),
     lambda d: [d / "short-of-voc.csv"]),
    ("outliers under the linear loss", lambda d: solar_iv.fit(d / "outliers.csv"),
     lambda d: [d / "outliers.csv"]),
    ("outliers under soft-l1", lambda d: solar_iv.fit(d / "outliers.csv", loss="soft-l1"),
     lambda d: ["--loss", "soft-l1", d / "outliers.csv"]),
    ("outliers under huber", lambda d: solar_iv.fit(d / "outliers.csv", loss="huber"),
     lambda d: ["--loss", "huber", d / "outliers.csv"]),
]


@pytest.mark.parametrize("reason,call,args", FITS, ids=[f[0] for f in FITS])
def test_the_same_record_as_the_command(reason, call, args, curves):
    assert call(curves).to_dict() == fit_record(*args(curves))


# Each row: a curve and what its Fit must say beside the record (outliers None: not counted).
KINDS = [
    ("a dark curve: Jph held at 0, no figures, no cell to run",
     lambda d: solar_iv.fit(EXAMPLES / "dark-cell.csv"),
     dict(dark=True, figures=False, command=False, outliers=None, warning=None)),
    ("a curve ending at (Voc, 0 A) fits with its figures",
     lambda d: solar_iv.fit(d / "ends-at-voc.csv"),
     dict(dark=False, figures=True, command=True, outliers=0, warning=None)),
    ("a curve stopping short: Voc extrapolated",
     lambda d: solar_iv.fit(d / "short-of-voc.csv"),
     dict(dark=False, figures=True, command=True, outliers=0, warning="Voc is extrapolated")),
    ("three wild points found under soft-l1",
     lambda d: solar_iv.fit(d / "outliers.csv", loss="soft-l1"),
     dict(dark=False, figures=True, command=True, outliers=3, warning=None)),
    ("three wild points under the linear loss suggest soft-l1",
     lambda d: solar_iv.fit(d / "outliers.csv"),
     dict(dark=False, figures=True, command=True, outliers=3, warning="soft-l1")),
]


@pytest.mark.parametrize("reason,call,expected", KINDS, ids=[k[0] for k in KINDS])
def test_what_the_fit_says_of_each_kind_of_curve(reason, call, expected, curves):
    f = call(curves)
    record = f.to_dict()
    assert f.dark == record["dark"] == expected["dark"]
    assert f.loss == record["loss"]
    assert f.robust_sigma == record["robustSigma"]
    assert f.outliers == [(o["V"], o["residual"]) for o in record["outliers"]]
    if expected["outliers"] is not None:
        assert len(f.outliers) == expected["outliers"]
    assert (f.figures is not None) == expected["figures"]
    assert f.figures_error == record.get("figuresError")
    assert (f.figures_error is None) == expected["figures"]
    assert f.command == record["command"]
    assert (f.command is not None) == expected["command"]
    assert f.warnings == record["warnings"]
    if expected["warning"]:
        assert any(expected["warning"] in w for w in f.warnings), f.warnings
    assert f.error is None
    if f.dark:
        assert f.parameters["Jph"].value == 0 and f.parameters["Jph"].fixed
        assert f.figures_error == "a dark curve: the cell delivers no power"
        with pytest.raises(solar_iv.FitError, match="a dark curve"):
            f.run()
    else:
        # The printed command runs, and its figures are the record's.
        status, _, err = measure(*f.command.split()[1:])
        assert status == 0, err
        assert f.run().figures["Voc"] == f.figures["Voc"]


def test_outliers_pull_the_robust_fit_less(curves):
    clean = solar_iv.fit(curves / "outliers.csv")
    robust = solar_iv.fit(curves / "outliers.csv", loss="soft-l1")
    truth = CELL["n"]
    assert abs(robust.parameters["n"].value - truth) < abs(clean.parameters["n"].value - truth)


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
    assert run.figures == f.figures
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
    ("an unknown loss", lambda: solar_iv.fit(MEASURED, loss="l2"), ValueError,
     "'l2' is none of linear, soft-l1, cauchy and huber"),
    ("a loss that is not a text", lambda: solar_iv.fit(MEASURED, loss=1), TypeError, ""),
    ("a number for the curve", lambda: solar_iv.fit(42), TypeError, "fit takes"),
]


@pytest.mark.parametrize("reason,call,kind,message", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors(reason, call, kind, message):
    with pytest.raises(kind, match=message):
        call()


# Curves that read but cannot be fitted, or cannot be read: the record's error, word for word.
UNFITTABLE = [
    ("a current that never crosses 0 A", [0.0] * 11, solar_iv.CurveError),
    # At 1e30 A and above a reading is an instrument's overflow code, dropped by the reader.
    ("currents of 1E300 A", [-1e300] * 7 + [1e300] * 4, solar_iv.CurveError),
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
