#!/usr/bin/env python3
"""One scipy least_squares start on a measured curve, for fit_benchmark's comparison.

Reads a CSV "V,I" (this program's sign: negative current where the cell delivers power)
and five start values, fits the single-diode model with the exact current (Lambert W) and
its analytic Jacobian (implicit differentiation, as the fit's own), and prints the CPU
seconds of the fit alone (reading the file excluded), the RMSE and the number of model
evaluations.

usage: scipy_one_start.py CURVE.csv Iph Io Rs Gsh nVt
"""
import sys
import time

import numpy as np
from scipy.optimize import least_squares
from scipy.special import lambertw


def current(theta, V):
    """The exact root I of Io(exp((V - I Rs)/a) - 1) + (V - I Rs) G - Iph - I = 0."""
    Iph, Io, Rs, G, a = theta
    g1 = 1 + Rs * G
    if Rs <= 0:
        return Io * np.expm1(V / a) + V * G - Iph
    # I = (V G - Iph - Io)/g1 + (a/Rs) W(Rs Io/(a g1) exp((V + Rs (Iph + Io)/g1... )))
    L = np.log(Rs * Io / (a * g1)) + (V + Rs * (Iph + Io)) / (a * g1) - 0 * V
    w = np.real(lambertw(np.exp(L)))
    return (V * G - Iph - Io) / g1 + (a / Rs) * w


def main():
    path = sys.argv[1]
    start = np.array([float(x) for x in sys.argv[2:7]])
    data = np.loadtxt(path, delimiter=",", skiprows=1)
    V, I = data[:, 0], data[:, 1]
    scale = np.abs(start) + 1e-30

    def residuals(x):
        return I - current(x * scale, V)

    def jacobian(x):
        Iph, Io, Rs, G, a = x * scale
        Im = current(x * scale, V)
        u = V - Im * Rs
        diode = Im + Iph + Io - u * G  # Io·exp(u/a), from the equation itself
        D = diode * Rs / a + Rs * G + 1  # −∂F/∂I
        dI = np.column_stack([-np.ones_like(V), diode / Io - 1, -Im * (diode / a + G), u,
                              -diode * u / (a * a)]) / D[:, None]
        return -dI * scale

    t0 = time.process_time()
    fit = least_squares(residuals, np.ones(5), jac=jacobian,
                        bounds=([-np.inf, 0, 0, 0, 0], np.inf), x_scale="jac", method="trf")
    cpu = time.process_time() - t0
    rmse = np.sqrt(np.mean(fit.fun ** 2))
    print(f"{cpu:.6f} {rmse:.9g} {fit.nfev}")


if __name__ == "__main__":
    main()
