"""Every object of the module pickles, copies and compares equal, and the functions pickle by
name, so that process pools (fork and spawn), joblib and dask can use them."""

import copy
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import solar_iv
from conftest import EXAMPLES

MEASURED = EXAMPLES / "measured-cell.csv"
FILES = [MEASURED, EXAMPLES / "bench-cell.txt", EXAMPLES / "dark-cell.csv"]

# Each row: an object of each type, made as a user makes it.
OBJECTS = [
    ("a Run", lambda: solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)),
    ("a Fit", lambda: solar_iv.fit(MEASURED)),
    ("a dark curve's Fit", lambda: solar_iv.fit(EXAMPLES / "dark-cell.csv")),
    ("a Curve", lambda: solar_iv.read_curve(MEASURED)),
    ("a Parameter", lambda: solar_iv.fit(MEASURED).parameters["Rs"]),
    ("a Comparison", lambda: solar_iv.compare(EXAMPLES / "earlier-Memo.txt", EXAMPLES / "Memo.txt")),
]


@pytest.mark.parametrize("reason,make", OBJECTS, ids=[o[0] for o in OBJECTS])
def test_pickle_and_copy_give_an_equal_object(reason, make):
    original = make()
    for other in (pickle.loads(pickle.dumps(original)), copy.copy(original), copy.deepcopy(original)):
        assert type(other) is type(original)
        assert other == original
        assert repr(other) == repr(original)


def test_unequal_objects_differ():
    assert solar_iv.run(0.5, 1e-12, 0.01, 10, 50000) != solar_iv.run(0.5, 1e-12, 0.01, 11, 50000)
    assert solar_iv.read_curve(MEASURED) != solar_iv.read_curve(EXAMPLES / "bench-cell.txt")


def test_a_state_of_another_version_is_refused():
    run = solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)
    restore, (cls, version, state) = run.__reduce__()
    with pytest.raises(ValueError, match="another version"):
        restore(cls, version + 1, state)
    state = solar_iv.read_curve(MEASURED).__getstate__()
    blank = solar_iv.Curve.__new__(solar_iv.Curve)
    with pytest.raises(ValueError, match="another version"):
        blank.__setstate__((99,) + tuple(state[1:]))


FUNCTIONS = ["run", "exact_current", "fit", "read_curve", "study", "compare", "singlediode",
             "i_from_v", "v_from_i"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_functions_pickle_by_name(name):
    function = getattr(solar_iv, name)
    assert pickle.loads(pickle.dumps(function)) is function


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_a_process_pool_fits_and_reads_the_files(method):
    serial_fits = [solar_iv.fit(f) for f in FILES]
    serial_curves = [solar_iv.read_curve(f) for f in FILES]
    with ProcessPoolExecutor(2, mp_context=multiprocessing.get_context(method)) as pool:
        assert list(pool.map(solar_iv.fit, FILES)) == serial_fits
        assert list(pool.map(solar_iv.read_curve, FILES)) == serial_curves
        run = solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)
        assert pool.submit(solar_iv.run, 0.5, 1e-12, 0.01, 10, 50000).result() == run
        # A Curve made here is fitted there.
        assert pool.submit(solar_iv.fit, serial_curves[0]).result() == serial_fits[0]
        V = np.linspace(0, 0.8, 9)
        np.testing.assert_array_equal(pool.submit(solar_iv.exact_current, V, 0.5, 1e-12, 0.01, 10, 5e4).result(),
                                      solar_iv.exact_current(V, 0.5, 1e-12, 0.01, 10, 5e4))
