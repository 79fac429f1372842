#!/usr/bin/env python3
"""One scipy least_squares start of the double-diode model, for fit_benchmark's comparison.

Reads a CSV "V,I" (this program's sign) and seven start values, fits Iph, Io, Rs, Gsh, a
(= n·k·T/q) and Io2 with a2 (= n2·k·T/q) held, the model current by a vectorised Newton
iteration from below the root (started at the first diode's Lambert-W root with the second
diode's reverse current in the light), the Jacobian analytic by implicit differentiation,
and prints the CPU seconds of the fit alone, the RMSE and the number of model evaluations.

usage: scipy_double_diode_start.py CURVE.csv Iph Io Rs Gsh a Io2 a2
"""
import sys
import time

import numpy as np
from scipy.optimize import least_squares
from scipy.special import lambertw


def current(theta, a2, V):
    Iph, Io, Rs, G, a, Io2 = theta
    if Rs <= 0:
        return Io * np.expm1(V / a) + Io2 * np.expm1(V / a2) + V * G - Iph
    g1 = 1 + Rs * G
    light = Iph + Io2
    L = np.log(Rs * Io / (a * g1)) + (V + Rs * (light + Io)) / (a * g1)
    I = (V * G - light - Io) / g1 + (a / Rs) * np.real(lambertw(np.exp(L)))
    for _ in range(50):
        u = V - I * Rs
        e1, e2 = np.exp(u / a), np.exp(u / a2)
        F = Io * (e1 - 1) + Io2 * (e2 - 1) + u * G - Iph - I
        dF = -(1 + Rs * (Io * e1 / a + Io2 * e2 / a2 + G))
        step = F / dF
        I = I - step
        if np.all(np.abs(step) <= 4e-16 * np.abs(I) + 1e-300):
            break
    return I


def main():
    path = sys.argv[1]
    start = np.array([float(x) for x in sys.argv[2:8]])
    a2 = float(sys.argv[8])
    data = np.loadtxt(path, delimiter=",", skiprows=1)
    V, I = data[:, 0], data[:, 1]
    scale = np.abs(start) + 1e-30

    def residuals(x):
        return I - current(x * scale, a2, V)

    def jacobian(x):
        Iph, Io, Rs, G, a, Io2 = x * scale
        Im = current(x * scale, a2, V)
        u = V - Im * Rs
        e1, e2 = np.exp(u / a), np.exp(u / a2)
        g = Io * e1 / a + Io2 * e2 / a2 + G
        D = 1 + Rs * g
        dI = np.column_stack([-np.ones_like(V), e1 - 1, -Im * g, u, -Io * e1 * u / (a * a),
                              e2 - 1]) / D[:, None]
        return -dI * scale

    t0 = time.process_time()
    fit = least_squares(residuals, np.ones(6), jac=jacobian,
                        bounds=([-np.inf, 0, 0, 0, 0, 0], np.inf), x_scale="jac", method="trf")
    cpu = time.process_time() - t0
    rmse = np.sqrt(np.mean(fit.fun ** 2))
    print(f"{cpu:.6f} {rmse:.9g} {fit.nfev}")


if __name__ == "__main__":
    main()
