"""No call leaks a reference: 10,000 calls of each function, with good and bad arguments,
leave every argument's reference count and the number of live objects as they were."""

import gc
import sys

import numpy as np
import pytest

import solar_iv

CALLS = 10_000
V = np.linspace(-0.2, 1.0, 8)
# Made at run time, so that no other code shares them as interned constants.
S_TEXT = "".join(["0.", "5"])
BAD_TEXT = "".join(["ab", "c!"])
TABLE = {"S": np.array([0.5]), "Jo": np.array([1e-12]), "Jph": np.array([0.01]),
         "Rs": np.array([10.0]), "Rsh": np.array([50000.0])}
LISTING = solar_iv.run("0.5", "1E-12", "0.01", "10", "50000", sweep=(-0.01, 0.95, 0.01)).listing_bytes()


def exact():
    solar_iv.exact_current(V, 0.5, 1e-12, 0.01, 10, 50000)


def exact_fault():
    try:
        solar_iv.exact_current(V, 0.5, 1e-12, 0.01, 10, 0)
    except solar_iv.ModelError:
        pass


def short_run():
    r = solar_iv.run(S_TEXT, "1E-12", "0.01", "10", "50000", sweep=(-0.01, 0.95, 0.01))
    r.listing()


def bad_run():
    try:
        solar_iv.run(BAD_TEXT, "1E-12", "0.01", "10", "50000")
    except solar_iv.ParameterError:
        pass


def bad_type():
    try:
        solar_iv.run(V, "1E-12", "0.01", "10", "50000")
    except TypeError:
        pass


def one_row_study():
    solar_iv.study(TABLE, jobs=1, sweep=(-0.01, 0.95, 0.01))


def comparison():
    solar_iv.compare(LISTING, LISTING).to_dict()


@pytest.mark.parametrize("call", [exact, exact_fault, short_run, bad_run, bad_type, one_row_study,
                                  comparison], ids=lambda f: f.__name__)
def test_no_leak_over_ten_thousand_calls(call):
    watched = [V, S_TEXT, BAD_TEXT, TABLE, TABLE["S"], LISTING]
    for _ in range(100):  # caches and interned objects settle first
        call()
    gc.collect()
    counts = [sys.getrefcount(x) for x in watched]
    objects = len(gc.get_objects())
    for _ in range(CALLS):
        call()
    gc.collect()
    assert [sys.getrefcount(x) for x in watched] == counts
    # A leak of one object a call would leave 10,000.
    assert len(gc.get_objects()) < objects + 100
