"""The module as Python users expect it: keywords honoured or refused, per-point arrays in
the order given, one unit convention for the figures, signatures, warnings, the fit's
covariance, and the notebook's helpers."""

import inspect
import warnings

import numpy as np
import pytest

import solar_iv
from conftest import EXAMPLES

MEASURED = EXAMPLES / "measured-cell.csv"
DARK = EXAMPLES / "dark-cell.csv"


@pytest.fixture(scope="module")
def curve():
    return solar_iv.read_curve(MEASURED)


# Each row: a reader's keyword, which means nothing for a Curve read already.
READER_KEYWORDS = [
    ("the sign", {"sign": "load"}),
    ("milliamperes", {"mA": True}),
    ("a unit", {"unit": "mA"}),
    ("a voltage column", {"voltage_column": "Voltage (V)"}),
    ("a current column", {"current_column": "Current (mA)"}),
    ("a run", {"run": 1}),
    ("a separator", {"separator": ";"}),
    ("a decimal separator", {"decimal_separator": "."}),
]


@pytest.mark.parametrize("reason,keywords", READER_KEYWORDS, ids=[k[0] for k in READER_KEYWORDS])
def test_a_readers_keyword_with_a_curve_is_refused(reason, keywords, curve):
    name = next(iter(keywords))
    with pytest.raises(TypeError, match=f"{name}= applies when reading"):
        solar_iv.fit(curve, **keywords)


# Each row: a call with a keyword no function of the module has.
UNKNOWN_KEYWORDS = [
    ("fit", lambda: solar_iv.fit(MEASURED, darkness=True), "darkness"),
    ("run", lambda: solar_iv.run(0.5, 1e-12, 0.01, 10, 5e4, temperature=300), "temperature"),
    ("exact_current", lambda: solar_iv.exact_current(0.1, 0.5, 1e-12, 0.01, 10, 5e4, Vt=0.02), "Vt"),
    ("study", lambda: solar_iv.study({}, threads=2), "threads"),
    ("read_curve", lambda: solar_iv.read_curve(MEASURED, units="mA"), "units"),
    ("singlediode", lambda: solar_iv.singlediode(0.03, 1e-11, 1, 1e3, 0.04, method="lambertw"), "method"),
]


@pytest.mark.parametrize("reason,call,name", UNKNOWN_KEYWORDS, ids=[k[0] for k in UNKNOWN_KEYWORDS])
def test_an_unknown_keyword_is_a_type_error_naming_it(reason, call, name):
    with pytest.raises(TypeError, match=name):
        call()


def test_dark_is_honoured_with_a_curve(curve):
    lit = solar_iv.fit(curve)
    dark = solar_iv.fit(curve, dark=True)
    assert not lit.dark and dark.dark
    assert dark.parameters["Jph"].value == 0 and dark.parameters["Jph"].fixed
    assert dark.to_dict() == solar_iv.fit(MEASURED, dark=True).to_dict()
    assert solar_iv.fit(solar_iv.read_curve(DARK), dark=False).dark is False


def test_residuals_follow_a_reversed_sweep(curve):
    # A Voc -> Isc sweep: residuals[i] belongs to V[i] as given.
    V, I = curve.V[::-1].copy(), curve.I[::-1].copy()
    reversed_fit = solar_iv.fit(V, I)
    upward = solar_iv.fit(curve.V, curve.I)
    np.testing.assert_array_equal(reversed_fit.V, V)
    np.testing.assert_array_equal(reversed_fit.I, I)
    np.testing.assert_array_equal(reversed_fit.residuals, upward.residuals[::-1])
    # And a shuffled one.
    order = np.random.default_rng(5).permutation(len(V))
    shuffled = solar_iv.fit(curve.V[order], curve.I[order])
    np.testing.assert_array_equal(shuffled.residuals, upward.residuals[order])
    fitted = upward.fitted_current(curve.V)
    assert np.max(np.abs(upward.I - fitted - upward.residuals)) < 1e-15


def test_one_cell_has_the_same_figures_from_run_fit_and_study():
    f = solar_iv.fit(MEASURED)
    texts = f.parameters
    run = f.run()
    settings = run.settings
    row = solar_iv.study({k: [texts[k].text] for k in ("S", "Jo", "Jph", "Rs", "Rsh")},
                         n=settings["n"], T=settings["T"], sweep=settings["sweep"])
    from_study = {k: row[k][0] for k in solar_iv.FIGURES}
    assert run.figures == f.figures == from_study
    # SI units and the generator's sign: Isc in A, positive; the window's texts beside them.
    assert 0 < f.figures["Isc"] < 0.1
    assert f.figures["Isc"] * 1000 == pytest.approx(float(f.figure_texts["Isc"]), rel=1e-14)
    assert f.figures["Eta"] * 100 == pytest.approx(float(f.figure_texts["Eta"]), rel=1e-14)
    assert run.figures["Isc"] == pytest.approx(-np.interp(0, run.V, run.I), rel=1e-4)


PUBLIC = ["run", "exact_current", "fit", "read_curve", "study", "compare", "singlediode",
          "i_from_v", "v_from_i"]


@pytest.mark.parametrize("name", PUBLIC)
def test_every_function_has_a_signature_and_a_docstring_with_units(name):
    function = getattr(solar_iv, name)
    signature = inspect.signature(function)
    assert function.__module__.startswith("solar_iv")
    for parameter in signature.parameters.values():
        if parameter.kind is inspect.Parameter.KEYWORD_ONLY:
            assert parameter.default is not inspect.Parameter.empty, parameter
    if name != "compare":  # of listings, no quantities
        assert "[V]" in function.__doc__ or "[A" in function.__doc__


def test_signature_defaults():
    fit = inspect.signature(solar_iv.fit).parameters
    assert fit["S"].default == 1 and fit["loss"].default == "linear" and fit["dark"].default is None
    assert inspect.signature(solar_iv.exact_current).parameters["errors"].default == "warn"


def test_reader_and_fit_warnings_are_solar_iv_warnings(tmp_path):
    # A sweep that stops short of Voc: the fit says Voc is extrapolated.
    V = np.linspace(0, 0.45, 30)
    I = solar_iv.exact_current(V, 1, 1e-11, 0.03, 3, 5000, n=1.4)
    with pytest.warns(solar_iv.SolarIVWarning, match="extrapolated") as caught:
        f = solar_iv.fit(V, I)
    assert [str(w.message) for w in caught if w.category is solar_iv.SolarIVWarning] == f.warnings
    with pytest.warns(solar_iv.SolarIVWarning) as caught:
        c = solar_iv.read_curve(DARK)
    assert c.warnings and [str(w.message) for w in caught] == c.warnings
    assert issubclass(solar_iv.SolarIVWarning, UserWarning)


def test_the_covariance_against_a_finite_difference_jacobian(curve):
    f = solar_iv.fit(curve)
    p = {k: q.value for k, q in f.parameters.items()}
    names = f.x_names
    assert names == ["Jph", "Jo", "Rs", "Rsh", "n"]

    def current(values):
        q = dict(p, **dict(zip(names, values)))
        return solar_iv.exact_current(curve.V, q["S"], q["Jo"], q["Jph"], q["Rs"], q["Rsh"], n=q["n"])

    x = np.array([p[k] for k in names])
    J = np.empty((len(curve.V), len(x)))
    for j in range(len(x)):
        h = 1e-6 * abs(x[j])
        up, down = x.copy(), x.copy()
        up[j] += h
        down[j] -= h
        J[:, j] = (current(up) - current(down)) / (2 * h)
    s2 = np.sum(f.residuals ** 2) / (len(curve.V) - len(x))
    scale = np.abs(x)
    Js = J * scale
    expected = s2 * np.linalg.inv(Js.T @ Js) * np.outer(scale, scale)
    np.testing.assert_allclose(f.cov, expected, rtol=1e-5)
    np.testing.assert_array_equal(f.x, x)
    np.testing.assert_allclose(np.sqrt(np.diag(f.cov)), [f.parameters[k].std_error for k in names],
                               rtol=1e-6)
    np.testing.assert_allclose(np.diag(f.corr), 1, rtol=1e-12)
    assert f.success
    assert np.all(np.abs(f.corr) <= 1 + 1e-12)


def test_the_notebooks_helpers(curve):
    f = solar_iv.fit(curve)
    assert "<table>" in f._repr_html_() and "Rsh" in f._repr_html_()
    run = solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)
    assert "Voc [V]" in run._repr_html_()
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    top, bottom = f.plot()
    assert len(top.lines) == 2 and len(bottom.lines) == 1
    import matplotlib.pyplot as plt

    _, ax = plt.subplots()
    assert f.plot(ax)[0] is ax
    plt.close("all")


# Each row: a bad argument and the error that names it.
BAD_ARGUMENTS = [
    ("a huge jobs", lambda: solar_iv.study({}, jobs=10**30), ValueError, "jobs"),
    ("a huge run", lambda: solar_iv.read_curve(MEASURED, run=10**30), ValueError, "run"),
    ("a float run", lambda: solar_iv.read_curve(MEASURED, run=1.0), TypeError, "run"),
    ("si_constants as a text", lambda: solar_iv.run(0.5, 1e-12, 0.01, 10, 5e4, si_constants="yes"),
     TypeError, "si_constants"),
    ("a solver that is no text", lambda: solar_iv.run(0.5, 1e-12, 0.01, 10, 5e4, solver=1), TypeError,
     "solver"),
    ("a loss that is no text", lambda: solar_iv.fit(MEASURED, loss=1), TypeError, "loss"),
    ("a 2-D column", lambda: solar_iv.study({"S": [[1]], "Jo": [1], "Jph": [1], "Rs": [1], "Rsh": [1]}),
     ValueError, "'S'"),
    ("a ragged column", lambda: solar_iv.study({"S": [1], "Jo": [[1], [1, 2]], "Jph": [1], "Rs": [1],
                                                "Rsh": [1]}), ValueError, "'Jo'"),
]


@pytest.mark.parametrize("reason,call,kind,name", BAD_ARGUMENTS, ids=[b[0] for b in BAD_ARGUMENTS])
def test_bad_arguments_name_themselves(reason, call, kind, name):
    with pytest.raises(kind, match=name):
        call()


def test_numpy_integers_are_ints():
    table = {"S": [0.5], "Jo": [1e-12], "Jph": [0.01], "Rs": [10], "Rsh": [5e4]}
    assert solar_iv.study(table, jobs=np.int64(2))["Voc"] == solar_iv.study(table, jobs=1)["Voc"]
    assert len(solar_iv.read_curve(EXAMPLES / "Memo.txt", run=np.int32(1))) > 0


def test_compare_takes_a_listings_text():
    one = solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)
    two = solar_iv.run(0.5, 1e-12, 0.01, 11, 50000)
    text = "\r\n".join(one.listing()) + "\r\n"
    assert solar_iv.compare(text, one.listing_bytes()).identical
    assert not solar_iv.compare(text, two.listing_bytes()).identical


def test_a_module_of_cells_fits_n_per_cell():
    # 36 cells of n = 1.3 in series: one diode of n = 46.8 to the points.
    V = np.linspace(-1, 21.5, 60)
    I = solar_iv.exact_current(V, 1, 1e-11, 0.03, 3, 5000, n=36 * 1.3)
    V, I = V[I < 1e-3], I[I < 1e-3]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", solar_iv.SolarIVWarning)
        string = solar_iv.fit(V, I, cells=36)
        one = solar_iv.fit(V, I)
    assert string.cells == 36 and one.cells == 1
    assert string.parameters["n"].value == pytest.approx(1.3, rel=1e-9)
    assert one.parameters["n"].value == pytest.approx(36 * 1.3, rel=1e-9)
    np.testing.assert_allclose(string.fitted_current(V), I, atol=1e-12)
    # The covariance is the string's too: n's error per cell is the string's over 36.
    assert string.cov[-1, -1] == pytest.approx(one.cov[-1, -1] / 36**2, rel=1e-3)
    with pytest.raises(ValueError, match="cells"):
        solar_iv.fit(V, I, cells=0)
    with pytest.raises(TypeError, match="cells"):
        solar_iv.fit(V, I, cells=2.5)


def reversed_rows(path, extra=()):
    """The file's lines with its data rows turned around (a Voc -> Isc sweep), and extra
    lines after them; comments and header stay on top."""
    lines = path.read_text().splitlines()
    first = next(i for i, line in enumerate(lines) if line[:1] in "-0123456789")
    return lines[:first], lines[first:][::-1] + list(extra)


# Each row: a file as a rig writes it, swept from Voc down to Isc, and what else it holds.
REVERSED_FILES = [
    ("a bench CSV in mA, generator sign", "measured-cell.csv", "plain"),
    ("a source-measure unit's tab table in A, load sign", "bench-cell.txt", "plain"),
    ("an invalid reading among the points, dropped", "measured-cell.csv", "invalid"),
    ("an upward sweep, then the Voc -> Isc sweep that is read", "measured-cell.csv", "sweeps"),
]


@pytest.mark.parametrize("reason,name,kind", REVERSED_FILES, ids=[r[0] for r in REVERSED_FILES])
def test_residuals_follow_a_reversed_sweep_file(reason, name, kind, tmp_path):
    import pickle

    source = EXAMPLES / name
    top, rows = reversed_rows(source)
    separator = "\t" if "\t" in rows[0] else ","
    if kind == "invalid":
        rows.insert(5, separator.join(["0.3000", "9.9E37"] + rows[5].split(separator)[2:]))
    if kind == "sweeps":
        rows = rows[::-1] + rows
    path = tmp_path / ("reversed-" + name)
    path.write_text("\n".join(top + rows) + "\n")
    upward = solar_iv.fit(source)
    file_V = [float(r.split(separator)[0]) for r in rows]
    if kind == "invalid":
        del file_V[5]
    if kind == "sweeps":
        file_V = file_V[len(file_V) // 2:]
    curve = solar_iv.read_curve(path)
    for given in (path, curve, pickle.loads(pickle.dumps(curve))):
        f = solar_iv.fit(given)
        np.testing.assert_array_equal(f.V, file_V)
        np.testing.assert_array_equal(f.V, upward.V[::-1])
        np.testing.assert_array_equal(f.I, upward.I[::-1])
        # residuals[i] belongs to V[i] of the file: the same fit, point for point.
        np.testing.assert_array_equal(f.residuals, upward.residuals[::-1])
        assert f.rmse == upward.rmse
    np.testing.assert_array_equal(curve.V[np.argsort(curve.file_order)], file_V)
