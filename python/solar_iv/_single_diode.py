"""The field's vectorised single-diode functions by their common names (singlediode,
i_from_v, v_from_i), on the exact solver, in the generator's sign.

Their parameters are those of the five-parameter model: photocurrent Iph [A], saturation
current Io [A], series resistance Rs [Ω], shunt resistance Rsh [Ω, inf for none] and nNsVth
[V], the diode's ideality factor times the cells in series times the thermal voltage; the
current I [A] is positive where the cell delivers power:

    I = Iph - Io*(exp((V + I*Rs)/nNsVth) - 1) - (V + I*Rs)/Rsh
"""

import numpy as np

# The exact solver takes n with the window's T, k and q; nNsVth = n*k*T/q.
_K, _Q, _T = 1.3807e-23, 1.6022e-19, 300.0
_VT = _K * _T / _Q  # [V]


def _exact():
    from . import exact_current

    return exact_current


def _arrays(*values):
    return np.broadcast_arrays(*(np.asarray(v, dtype=float) for v in values))


def i_from_v(voltage, photocurrent, saturation_current, resistance_series, resistance_shunt,
             nNsVth):
    """The current [A, generator's sign] at the voltages [V], the exact root of the model's
    equation; every argument broadcasts (numpy's rules). NaN where there is none."""
    V, Iph, Io, Rs, Rsh, a = _arrays(voltage, photocurrent, saturation_current, resistance_series,
                                     resistance_shunt, nNsVth)
    return -_exact()(V, 1.0, Io, Iph, Rs, Rsh, n=a / _VT, T=_T, errors="ignore")


def v_from_i(current, photocurrent, saturation_current, resistance_series, resistance_shunt,
             nNsVth):
    """The voltage [V] at the currents [A, generator's sign]; every argument broadcasts.

    The junction voltage w = V + I*Rs solves Io*(exp(w/a) - 1) + w/Rsh = Iph - I, which is
    the exact solver's equation of a cell whose series resistance is Rsh and whose shunt is
    none, at the voltage -I*Rsh; one Newton step in double then takes the rounding of that
    cell's current out of w."""
    I, Iph, Io, Rs, Rsh, a = _arrays(current, photocurrent, saturation_current, resistance_series,
                                     resistance_shunt, nNsVth)
    G = 1 / Rsh
    with np.errstate(all="ignore"):
        # Without a shunt, the closed form.
        w = a * np.log1p((Iph - I) / Io)
        shunted = G > 0
        if np.any(shunted):
            Ip = _exact()(-I * Rsh, 1.0, Io, Iph, Rsh, np.inf, n=a / _VT, T=_T, errors="ignore")
            w = np.where(shunted, -Rsh * (I + Ip), w)
            for _ in range(2):
                g = Io * np.expm1(w / a) + w * G - (Iph - I)
                dg = Io * np.exp(w / a) / a + G
                step = np.where(shunted & np.isfinite(g / dg), g / dg, 0.0)
                w = w - step
        return w - I * Rs


def _slopes(V, I, Iph, Io, Rs, G, a):
    """dI/dV and d²I/dV² of the generator's current at (V, I)."""
    w = V + I * Rs
    diode = Iph + Io - I - w * G  # Io*exp(w/a), from the equation itself
    g = diode / a + G  # the junction's conductance [S]
    d1 = -g / (1 + Rs * g)
    dw = 1 / (1 + Rs * g)
    d2 = -(diode / (a * a)) * dw / (1 + Rs * g) ** 2
    return d1, d2


def singlediode(photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth):
    """The five points of the single-diode curve: i_sc, v_oc, i_mp, v_mp, p_mp, i_x (the
    current at v_oc/2) and i_xx (at (v_oc + v_mp)/2), currents [A] in the generator's sign,
    voltages [V], power [W].

    Every argument broadcasts (numpy's rules); the result is a dict of arrays of that shape
    (floats for scalars), or a pandas DataFrame where an argument is a Series (its index).
    The maximum power point is where d(V*I)/dV = 0, found by Newton's method on the exact
    solver's currents, kept within (0, v_oc) by bisection."""
    given = (photocurrent, saturation_current, resistance_series, resistance_shunt, nNsVth)
    index = next((g.index for g in given if type(g).__name__ == "Series"), None)
    Iph, Io, Rs, Rsh, a = _arrays(*given)
    G = 1 / Rsh
    i_sc = i_from_v(0.0, Iph, Io, Rs, Rsh, a)
    v_oc = v_from_i(0.0, Iph, Io, Rs, Rsh, a)
    with np.errstate(all="ignore"):
        shape = np.shape(v_oc)
        cells = [np.broadcast_to(x, shape).ravel() for x in (Iph, Io, Rs, Rsh, a, G)]
        voc = np.ravel(v_oc)
        V = np.where(voc > 0, 0.8 * voc, 0.0)
        low, high = np.zeros_like(voc), np.where(voc > 0, voc, 0.0)
        # Only the cells still moving are solved again.
        active = np.flatnonzero((voc > 0) & np.isfinite(voc))
        for _ in range(100):
            if active.size == 0:
                break
            c = [x[active] for x in cells]
            v = V[active]
            I = i_from_v(v, *c[:5])
            d1, d2 = _slopes(v, I, c[0], c[1], c[2], c[5], c[4])
            h = I + v * d1  # dP/dV
            dh = 2 * d1 + v * d2
            lo = np.where(h > 0, v, low[active])
            hi = np.where(h <= 0, v, high[active])
            newton = v - h / dh
            inside = (newton > lo) & (newton < hi) & np.isfinite(newton)
            following = np.where(inside, newton, (lo + hi) / 2)
            low[active], high[active], V[active] = lo, hi, following
            moving = (np.abs(following - v) > 1e-13 * v) & np.isfinite(following)
            active = active[moving]
        V = V.reshape(shape)
        v_mp = V
        i_mp = i_from_v(v_mp, Iph, Io, Rs, Rsh, a)
        p_mp = v_mp * i_mp
        i_x = i_from_v(v_oc / 2, Iph, Io, Rs, Rsh, a)
        i_xx = i_from_v((v_oc + v_mp) / 2, Iph, Io, Rs, Rsh, a)
    out = {"i_sc": i_sc, "v_oc": v_oc, "i_mp": i_mp, "v_mp": v_mp, "p_mp": p_mp, "i_x": i_x,
           "i_xx": i_xx}
    if index is not None:
        import pandas

        return pandas.DataFrame({k: np.broadcast_to(v, (len(index),)) for k, v in out.items()},
                                index=index)
    if np.ndim(v_oc) == 0:
        return {k: float(v) for k, v in out.items()}
    return out
