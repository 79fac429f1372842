#!/usr/bin/env python3
"""The double-diode model through the real batch command against references that share no
code with it, on curves generated here:

- the exact solver's currents (``--solver exact --model double --points -``) against
  scipy's brentq root of the implicit equation, to 1e-12 relative, over reverse bias, the
  knee and beyond Voc, with Rs = 0 and Rsh = infinite among the cells;
- the fit (``--fit --model double --format json``) against an independent dense search:
  n over a grid, every other parameter by scipy's least_squares from several starts, then
  all of them refined from the grid's best; noise-free curves give the cell back, noisy
  ones at least the reference's optimum.

    double_diode_reference.py SOLAR_IV_MEASURE
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import brentq, least_squares

command = sys.argv[1]
k, q = 1.3807e-23, 1.6022e-19  # the program's default constants
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def residual(I, V, c):
    u = V - I * c["Rs"]
    vt = k * c["T"] / q
    shunt = 0.0 if math.isinf(c["Rsh"]) else u / c["Rsh"]
    return (c["S"] * c["Jo"] * math.expm1(u / (c["n"] * vt))
            + c["S"] * c["Jo2"] * math.expm1(u / (c["n2"] * vt)) + shunt - c["S"] * c["Jph"] - I)


def brentq_root(V, c):
    lo, hi = -1.0, 1.0
    while residual(lo, V, c) <= 0:
        lo *= 2
    while residual(hi, V, c) >= 0:
        hi *= 2
    return brentq(residual, lo, hi, args=(V, c), xtol=1e-300, rtol=4 * np.finfo(float).eps,
                  maxiter=500)


def run(args, stdin=None):
    return subprocess.run([command] + args, capture_output=True, text=True, input=stdin,
                          check=True).stdout


# --- the simulated currents -------------------------------------------------------------
cells = [
    ("initial with recombination", dict(S=0.5, Jo=1e-12, Jph=0.01, Rs=10, Rsh=50000, n=1.5,
                                        Jo2=1e-8, n2=2, T=300), "-0.2:1:0.001"),
    ("silicon, reverse bias and beyond Voc", dict(S=1, Jo=1e-13, Jph=0.035, Rs=0.02, Rsh=1000,
                                                  n=1, Jo2=1e-8, n2=2, T=300), "-1:0.9:0.001"),
    ("no series resistance", dict(S=1, Jo=1e-12, Jph=0.03, Rs=0, Rsh=2000, n=1.2, Jo2=1e-9,
                                  n2=2, T=300), "-0.5:0.9:0.001"),
    ("no shunt", dict(S=1, Jo=1e-12, Jph=0.03, Rs=0.1, Rsh=math.inf, n=1.3, Jo2=1e-7, n2=2.2,
                      T=300), "-2:1.2:0.001"),
]
for name, c, sweep in cells:
    rsh = "1E308" if math.isinf(c["Rsh"]) else repr(c["Rsh"])
    if math.isinf(c["Rsh"]):
        # The window's field takes no infinity: the largest shunt stands for none.
        c = dict(c, Rsh=1e308)
    text = run(["--solver", "exact", "--model", "double", "--Jo2", repr(c["Jo2"]), "--n2",
                repr(c["n2"]), "--n", repr(c["n"]), "--sweep", sweep, "--points", "-",
                repr(c["S"]), repr(c["Jo"]), repr(c["Jph"]), repr(c["Rs"]), rsh])
    rows = [line.split(",") for line in text.splitlines() if line and line[0] in "-0123456789"]
    worst = 0.0
    for V, I, _ in rows:
        V, I = float(V), float(I)
        exact = brentq_root(V, c)
        scale = max(abs(exact), c["S"] * c["Jph"], 1e-300)
        # Relative where the current is not far below the equation's largest term.
        error = abs(I - exact) / (abs(exact) if abs(exact) > 2 ** -9 * scale else scale)
        worst = max(worst, error)
    check(worst <= 1e-12 and len(rows) > 1000,
          f"{name}: {len(rows)} points within {worst:.2e} of brentq's root")


# --- the fit ------------------------------------------------------------------------------
def model_current(V, x, T, n2):
    """Iph, ln Io, Rs, Gsh, n, ln Io2 to the currents at V, by bisection in numpy."""
    Iph, lnIo, Rs, Gsh, n, lnIo2 = x
    vt = k * T / q
    Io, Io2 = math.exp(lnIo), math.exp(lnIo2)

    def F(I):
        u = V - I * Rs
        with np.errstate(over="ignore", invalid="ignore"):
            return Io * np.expm1(u / (n * vt)) + Io2 * np.expm1(u / (n2 * vt)) + u * Gsh - Iph - I

    lo = np.full_like(V, -Iph - Io - Io2 - 1) - np.abs(V) * Gsh
    hi = np.maximum(V / max(Rs, 1e-300), 0) + abs(Iph) + 1 if Rs > 0 else None
    if hi is None:
        return F(np.zeros_like(V)) + 0.0
    for _ in range(200):
        mid = (lo + hi) / 2
        f = F(mid)
        lo = np.where(f > 0, mid, lo)
        hi = np.where(f > 0, hi, mid)
    return (lo + hi) / 2


def reference_rmse(V, I, T, n2, start, dark):
    """The lowest RMSE of a dense search over n, the others by least_squares from starts; a
    dark curve's photocurrent held at 0 (within 1e-300 A), as the fit holds it."""
    top = 1e-300 if dark else np.inf
    def rms(x):
        return math.sqrt(np.mean((I - model_current(V, x, T, n2)) ** 2))

    lower = [0, -80, 0, 0, 0.5, -80]
    upper = [top, 0, np.inf, np.inf, 10, 0]
    best = None
    for n in np.linspace(0.8, 2.0, 13):
        for lnIo2 in (math.log(1e-9), math.log(1e-7)):
            x0 = list(start)
            x0[4], x0[5] = n, lnIo2
            # ln Io so that the first diode alone carries the highest point's current.
            vt = k * T / q
            x0[1] = math.log(max(abs(I[-1] + x0[0]), 1e-12) / math.expm1(V[-1] / (n * vt)))
            held = least_squares(lambda y: I - model_current(V, [y[0], y[1], y[2], y[3], n,
                                                                y[4]], T, n2),
                                 [x0[0], x0[1], x0[2], x0[3], x0[5]],
                                 bounds=([0, -80, 0, 0, -80], [top, 0, np.inf, np.inf, 0]))
            y = held.x
            x = [y[0], y[1], y[2], y[3], n, y[4]]
            if best is None or rms(x) < best[0]:
                best = (rms(x), x)
    full = least_squares(lambda x: I - model_current(V, x, T, n2), best[1],
                         bounds=(lower, upper), xtol=1e-15, ftol=1e-15, gtol=1e-15)
    return min(best[0], rms(full.x)), full.x


rng = np.random.default_rng(5)
cases = [
    ("a dark two-diode curve, noise-free", dict(S=1, Jo=1e-12, Jph=0, Rs=0.2, Rsh=1e6, n=1.0,
                                               Jo2=1e-8, n2=2, T=300), 0.05, 0.7, 0.0),
    ("a lit two-diode curve, 0.1 % noise", dict(S=1, Jo=5e-12, Jph=0.03, Rs=0.05, Rsh=300,
                                               n=1.1, Jo2=3e-8, n2=2, T=300), -0.1, 0.68, 1e-3),
    ("a dark two-diode curve, 0.1 % noise", dict(S=1, Jo=1e-12, Jph=0, Rs=0.2, Rsh=1e6, n=1.0,
                                                Jo2=1e-8, n2=2, T=300), 0.05, 0.7, 1e-3),
]
with tempfile.TemporaryDirectory() as scratch:
    for name, c, start, end, noise in cases:
        V = np.linspace(start, end, 60)
        I = np.array([brentq_root(v, c) for v in V])
        I = I + noise * np.abs(I) * rng.standard_normal(V.size)
        path = os.path.join(scratch, "curve.csv")
        with open(path, "w") as f:
            f.write("V,I\n")
            for v, i in zip(V, I):
                f.write(f"{v!r},{i!r}\n")
        record = json.loads(run(["--fit", "--model", "double", "--format", "json", path]))
        fit = record["doubleDiode"]
        ours = fit["rmse"]
        reference, x = reference_rmse(V, I, c["T"], 2.0,
                                      [c["Jph"] * c["S"] * 0.9, 0, 0.01, 0.001, 1.5, 0],
                                      c["Jph"] == 0)
        check(ours <= reference * (1 + 1e-6) + 1e-15,
              f"{name}: RMSE {ours:.6e} A against the dense search's {reference:.6e} A")
        if ours > reference * (1 + 1e-6) + 1e-15:
            print("  ours:", {key: fit[key]["value"] for key in ("Jph", "Jo", "n", "Jo2", "Rs", "Rsh")})
            print("  reference: Iph %g Io %g Rs %g Rsh %g n %g Io2 %g" % (
                x[0], math.exp(x[1]), x[2], 1 / x[3] if x[3] > 0 else math.inf, x[4], math.exp(x[5])))
        if noise == 0:
            for key, truth in (("Jo", c["Jo"]), ("Jo2", c["Jo2"]), ("n", c["n"]), ("Rs", c["Rs"])):
                got = fit[key]["value"]
                check(abs(got - truth) <= 1e-4 * truth, f"{name}: {key} {got:.6g} for {truth:.6g}")

sys.exit(1 if failures else 0)
