"""singlediode, i_from_v and v_from_i against an independent implementation: the explicit
Lambert-W solution of the single-diode equation (scipy), its maximum power point where the
derivative of V*I is 0 (scipy's brentq)."""

import numpy as np
import pytest
from scipy.optimize import brentq
from scipy.special import lambertw

import solar_iv


def w_of_exp(L):
    """W(exp(L)), also where exp(L) overflows: there w + log(w) = L, solved by Newton."""
    L = np.asarray(L, dtype=float)
    small = L < 500
    w = np.where(small, lambertw(np.exp(np.minimum(L, 500))).real, L - np.log(np.maximum(L, 1)))
    for _ in range(8):
        w = np.where(small, w, w - (w + np.log(w) - L) / (1 + 1 / w))
    return w


def lambert_i(V, Iph, Io, Rs, Rsh, a):
    """The generator's current at V, as the field's Lambert-W formula writes it."""
    if Rs == 0:
        return Iph - Io * np.expm1(V / a) - V / Rsh
    G = 1 / Rsh
    L = np.log(Rs * Io / (a * (1 + Rs * G))) + (Rs * (Iph + Io) + V) / (a * (1 + Rs * G))
    return (Iph + Io - V * G) / (1 + Rs * G) - a / Rs * w_of_exp(L)


def lambert_v(I, Iph, Io, Rs, Rsh, a):
    """The voltage at the generator's current I: the root of lambert_i (the explicit
    Lambert-W voltage cancels digits away where Rsh is large)."""
    def one(current):
        high = a * np.log1p((Iph + Io) / Io) + 1e-3
        return brentq(lambda V: lambert_i(V, Iph, Io, Rs, Rsh, a) - current, -high, high,
                      xtol=1e-16, rtol=1e-15, maxiter=500)

    return np.vectorize(one)(I)


def lambert_mpp(Iph, Io, Rs, Rsh, a):
    voc = float(lambert_v(0.0, Iph, Io, Rs, Rsh, a))
    h = 1e-7 * voc

    def dP(V):  # central difference of V*I, good far beyond the root's tolerance here
        return ((V + h) * lambert_i(V + h, Iph, Io, Rs, Rsh, a)
                - (V - h) * lambert_i(V - h, Iph, Io, Rs, Rsh, a)) / (2 * h)

    v = brentq(dP, 0.01 * voc, 0.99 * voc, xtol=1e-15, rtol=1e-15)
    return v, lambert_i(v, Iph, Io, Rs, Rsh, a)


# Each row: a cell of the field's kind, Iph [A], Io [A], Rs [Ω], Rsh [Ω], nNsVth [V].
CELLS = [
    ("a lab cell", (0.03, 1e-11, 3.0, 5000.0, 1.4 * 0.025851)),
    ("a module of 60 cells", (9.0, 1e-10, 0.3, 300.0, 60 * 1.1 * 0.025851)),
    ("a cell with a low shunt", (0.03, 1e-9, 1.0, 50.0, 1.5 * 0.025851)),
    ("a good silicon cell", (5.0, 1e-12, 0.005, 1e4, 1.0 * 0.025851)),
]


def close(a, b, scale):
    return np.all(np.abs(np.asarray(a) - np.asarray(b)) <= 1e-12 * scale)


@pytest.mark.parametrize("reason,cell", CELLS, ids=[c[0] for c in CELLS])
def test_i_from_v_and_v_from_i_against_lambert_w(reason, cell):
    Iph, Io, Rs, Rsh, a = cell
    voc = float(lambert_v(0.0, *cell))
    V = np.linspace(-0.1 * voc, voc, 201)
    assert close(solar_iv.i_from_v(V, *cell), [lambert_i(v, *cell) for v in V], Iph)
    I = np.linspace(0, 0.95 * Iph, 101)
    assert close(solar_iv.v_from_i(I, *cell), lambert_v(I, *cell), voc)


@pytest.mark.parametrize("reason,cell", CELLS, ids=[c[0] for c in CELLS])
def test_singlediode_against_lambert_w(reason, cell):
    Iph = cell[0]
    p = solar_iv.singlediode(*cell)
    voc = float(lambert_v(0.0, *cell))
    v_mp, i_mp = lambert_mpp(*cell)
    assert close(p["i_sc"], lambert_i(0.0, *cell), Iph)
    assert close(p["v_oc"], voc, voc)
    # The maximum is flat: the power is good to 1e-12, its voltage to the root's tolerance.
    assert close(p["p_mp"], v_mp * i_mp, v_mp * i_mp)
    assert abs(p["v_mp"] - v_mp) <= 1e-7 * voc
    assert close(p["i_x"], lambert_i(voc / 2, *cell), Iph)
    assert close(p["i_xx"], lambert_i((voc + p["v_mp"]) / 2, *cell), Iph)


def test_arrays_broadcast_and_series_give_a_frame():
    Rs = np.array([0.5, 1.0, 2.0, 4.0])
    p = solar_iv.singlediode(0.03, 1e-11, Rs, 5000.0, 1.4 * 0.025851)
    assert all(np.shape(v) == (4,) for v in p.values())
    for i, r in enumerate(Rs):
        one = solar_iv.singlediode(0.03, 1e-11, r, 5000.0, 1.4 * 0.025851)
        assert {k: v[i] for k, v in p.items()} == pytest.approx(one, rel=1e-14)
    pandas = pytest.importorskip("pandas")
    frame = solar_iv.singlediode(pandas.Series([0.02, 0.03], index=["a", "b"]), 1e-11, 1.0, 5000.0, 0.036)
    assert list(frame.index) == ["a", "b"] and list(frame.columns) == list(p)
    np.testing.assert_allclose(solar_iv.i_from_v(0.0, frame.index.size * [0.03], 1e-11, 1.0, 5e3, 0.036),
                               frame["i_sc"].iloc[1], rtol=1e-15)
