"""solar_iv.exact_current against the batch command's exact points, an independent root,
broadcasting, errors and threads."""

import csv
import io
import threading

import numpy as np
import pytest

import solar_iv
from conftest import golden_cases, measure


def exact_points(texts, *options):
    status, out, err = measure("--solver", "exact", *options, "--points", "-", *texts)
    assert status == 0, err
    rows = [r for r in csv.reader(io.StringIO(out.decode())) if r and not r[0].startswith("#")]
    assert rows[0] == ["V", "I", "P"]
    return np.array([[float(x) for x in r[:2]] for r in rows[1:]])


def ulps(a, b):
    return np.abs(a - b) / np.spacing(np.maximum(np.abs(a), np.abs(b)))


@pytest.mark.parametrize("name,texts", golden_cases(), ids=[c[0] for c in golden_cases()])
def test_the_batch_commands_exact_points(name, texts):
    points = exact_points(texts)
    I = solar_iv.exact_current(points[:, 0], *map(float, texts))
    # The sweep starts each root from the ones before, this from the closed form or the
    # neighbour's: the root is the same within an ulp.
    assert np.max(ulps(I, points[:, 1])) <= 1


def test_settings_as_the_batch_commands():
    texts = ["0.5", "1E-12", "0.01", "10", "50000"]
    points = exact_points(texts, "--n", "1.3", "--T", "310", "--si-constants")
    I = solar_iv.exact_current(points[:, 0], *map(float, texts), n=1.3, T=310, si_constants=True)
    assert np.max(ulps(I, points[:, 1])) <= 1


def test_the_equation_holds_at_the_roots():
    # Independent of the solver: the residual of the equation in extended precision.
    S, Jo, Jph, Rs, Rsh = 0.5, 1e-12, 0.01, 10.0, 50000.0
    V = np.linspace(-0.5, 1.2, 2001)
    I = solar_iv.exact_current(V, S, Jo, Jph, Rs, Rsh)
    L = np.longdouble
    nVt = L(1.5) * L(1.3807e-23) * L(300) / L(1.6022e-19)
    u = L(V) - L(I) * L(Rs)
    F = L(Jo * S) * np.expm1(u / nVt) + u / L(Rsh) - L(Jph) * L(S) - L(I)
    dF = -(L(Jo * S) * np.exp(u / nVt) * L(Rs) / nVt + L(Rs) / L(Rsh) + 1)
    # The Newton step the residual still asks for is within a few ulps of the root, or of
    # the largest term where the current nears 0.
    scale = np.spacing(np.maximum(np.abs(I), Jph * S / 512))
    assert np.max(np.abs(np.float64(F / dF)) / scale) <= 2


BROADCAST_CASES = [
    ("a scalar voltage gives a float", 0.4, (0.5, 1e-12, 0.01, 10, 50000), ()),
    ("a list of voltages", [0.0, 0.4, 0.8], (0.5, 1e-12, 0.01, 10, 50000), (3,)),
    ("an array of areas against a column of voltages",
     np.array([[0.0], [0.5]]), (np.array([0.5, 1.0, 2.0]), 1e-12, 0.01, 10, 50000), (2, 3)),
    ("every parameter an array", np.array([0.1, 0.2]),
     (np.array([0.5, 0.6]), np.array([1e-12, 2e-12]), np.array([0.01, 0.02]),
      np.array([10.0, 5.0]), np.array([5e4, 6e4])), (2,)),
]


@pytest.mark.parametrize("reason,V,parameters,shape", BROADCAST_CASES, ids=[c[0] for c in BROADCAST_CASES])
def test_broadcasting_equals_one_point_at_a_time(reason, V, parameters, shape):
    I = solar_iv.exact_current(V, *parameters)
    assert np.shape(I) == shape
    full = np.broadcast_arrays(np.asarray(V, float), *[np.asarray(p, float) for p in parameters])
    for index in np.ndindex(*shape):
        single = solar_iv.exact_current(float(full[0][index]), *[float(p[index]) for p in full[1:]])
        assert np.asarray(I)[index] == single


def test_n_and_T_arrays():
    V = np.array([0.5, 0.5])
    I = solar_iv.exact_current(V, 0.5, 1e-12, 0.01, 10, 50000, n=np.array([1.2, 1.5]), T=[300, 320])
    assert I[0] == solar_iv.exact_current(0.5, 0.5, 1e-12, 0.01, 10, 50000, n=1.2)
    assert I[1] == solar_iv.exact_current(0.5, 0.5, 1e-12, 0.01, 10, 50000, T=320)


def test_voltages_in_any_order_give_the_same_currents():
    V = np.linspace(-0.2, 1.0, 1201)
    order = np.random.default_rng(7).permutation(V.size)
    forward = solar_iv.exact_current(V, 0.5, 1e-12, 0.01, 10, 50000)
    shuffled = solar_iv.exact_current(V[order], 0.5, 1e-12, 0.01, 10, 50000)
    assert np.max(ulps(forward[order], shuffled)) <= 1


ERROR_CASES = [
    ("Rsh = 0 divides by zero, raised when asked", (0.4, 0.5, 1e-12, 0.01, 10, 0), {"errors": "raise"},
     solar_iv.ModelError, "floating-point division by zero"),
    ("an unknown errors=", (0.4, 0.5, 1e-12, 0.01, 10, 5e4), {"errors": "nan"}, ValueError, "errors"),
    ("jobs of 0", (0.4, 0.5, 1e-12, 0.01, 10, 5e4), {"jobs": 0}, ValueError, "jobs"),
    ("jobs beyond any machine", (0.4, 0.5, 1e-12, 0.01, 10, 5e4), {"jobs": 2**64}, ValueError, "jobs"),
    ("n = 0 breaks its rule", (0.4, 0.5, 1e-12, 0.01, 10, 50000), {"n": 0}, ValueError, "n"),
    ("a text voltage", ("0.4", 0.5, 1e-12, 0.01, 10, 50000), {}, TypeError, "V must be"),
    ("None for Rs", (0.4, 0.5, 1e-12, 0.01, None, 50000), {}, TypeError, "Rs must be"),
    ("shapes that do not broadcast", ([0.1, 0.2], [0.5, 0.6, 0.7], 1e-12, 0.01, 10, 50000), {},
     ValueError, "broadcast"),
]


@pytest.mark.parametrize("reason,args,keywords,kind,message", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_errors(reason, args, keywords, kind, message):
    with pytest.raises(kind, match=message):
        solar_iv.exact_current(*args, **keywords)


def test_no_input_crashes():
    inf, nan = float("inf"), float("nan")
    for V in (nan, inf, -inf, 1e300, -1e300):
        for parameters in [(0.5, 1e-12, 0.01, 10, 50000), (0.5, 1e-12, 0.01, 0, inf), (0, 0, 0, 0, 1),
                           (-1, 1e-12, 0.01, 10, 50000), (nan, nan, nan, nan, nan), (0.5, inf, 0.01, 10, 5)]:
            try:
                solar_iv.exact_current(V, *parameters)
            except (solar_iv.ModelError, ValueError):
                pass


def test_threads_give_the_serial_results():
    V = np.linspace(-0.2, 1.0, 20001)
    cells = [(0.5, 1e-12, 0.01, r, 50000) for r in (0.5, 2, 5, 10, 15, 20, 30, 40)]
    serial = [solar_iv.exact_current(V, *c) for c in cells]
    parallel = [None] * len(cells)

    def work(i):
        parallel[i] = solar_iv.exact_current(V, *cells[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(cells))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(serial, parallel):
        np.testing.assert_array_equal(a, b)
