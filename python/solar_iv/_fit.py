"""solar_iv.Fit: the fit of a measured curve, as plain values."""

import json

import numpy as np

from ._results import FIGURES, FIGURES_DOC, Parameter, _read_only, _Result, _table, si_figures

# The parameters the fit may leave free, in the order of x, cov and corr.
FREE_ORDER = ("Jph", "Jo", "Rs", "Rsh", "n")


class Fit(_Result):
    """The fit of a measured curve (solar_iv.fit).

    rmse, max_residual [A] (max_residual_V [V] where it lies); parameters: a dict of S, Jo,
    Jph, Rs, Rsh and n to Parameter(value, std_error, bound, fixed, text), the value inf at
    an infinite bound; success (True: a Fit is only made of a fit that stands), x, x_names,
    cov and corr (the free parameters' values, their covariance s²·(JᵀJ)⁻¹ and correlation,
    as scipy's curve_fit gives them); V, I and residuals (measured - fitted current [A]) of
    each point, in the order of the arrays or file given (of the points the reader kept);
    figures (""" + FIGURES_DOC.split(":", 1)[0] + """; None for a dark curve, the reason in
    figures_error); figure_texts (the fitted cell's result texts as the window shows them);
    dark, loss, robust_sigma [A], outliers ((V [V], residual [A]) beyond 5 robust sigma),
    cells (the cells in series the fit was told of, 1 for one cell), command (the batch
    command's line that runs the fitted cell), warnings, iterations,
    evaluations, error; to_dict() (the record of --fit --format json), run() (the fitted
    cell's Run) and plot(ax=None).
    """

    __slots__ = ("_cov",)

    def __init__(self, state, order=None):
        state = dict(state)
        state["parameters"] = {k: tuple(v) for k, v in state["parameters"].items()}
        double = state.get("double")
        if double is not None:
            double = dict(double)
            double["parameters"] = {k: tuple(v) for k, v in double["parameters"].items()}
            state["double"] = double
        if order is not None:
            # Back from the reader's voltage order into the order of the arrays given.
            for name in ("V", "I", "residuals"):
                given = np.empty_like(state[name])
                given[order] = state[name]
                state[name] = given
            if double is not None:
                given = np.empty_like(double["residuals"])
                given[order] = double["residuals"]
                double["residuals"] = given
        for name in ("V", "I", "residuals"):
            state[name] = _read_only(state[name])
        self._state = state

    rmse = property(lambda self: self._state["rmse"],
                    doc="Root mean square of measured - fitted current [A].")
    max_residual = property(lambda self: self._state["max_residual"],
                            doc="The largest |measured - fitted| current's residual [A].")
    max_residual_V = property(lambda self: self._state["max_residual_V"],
                              doc="The voltage of the largest residual [V].")

    @property
    def parameters(self):
        """S [cm2], Jo [A/cm2], Jph [A/cm2], Rs [Ω], Rsh [Ω] and n, each a Parameter."""
        return {k: Parameter(*v) for k, v in self._state["parameters"].items()}

    V = property(lambda self: self._state["V"], doc="The fitted points' voltages [V].")
    I = property(lambda self: self._state["I"],
                 doc="The fitted points' currents [A], this program's sign.")
    residuals = property(lambda self: self._state["residuals"],
                         doc="Measured - fitted current [A] at each point, beside V and I.")

    @property
    def figures(self):
        return si_figures(self._state["values"])

    figures.__doc__ = FIGURES_DOC + "\nNone where figures_error says why."

    @property
    def figure_texts(self):
        """The fitted cell's seven result texts as the window shows them, or None."""
        texts = self._state["figure_texts"]
        return None if texts is None else dict(texts)

    figures_error = property(lambda self: self._state["figures_error"],
                             doc="Why figures is None though the fit stands, or None.")
    dark = property(lambda self: self._state["dark"],
                    doc="Whether it was fitted as a dark curve, Jph held at 0.")
    loss = property(lambda self: self._state["loss"],
                    doc='The loss it minimised: "linear", "soft-l1", "cauchy" or "huber".')
    robust_sigma = property(lambda self: self._state["robust_sigma"],
                            doc="The residuals' noise from their median absolute deviation [A].")
    outliers = property(lambda self: list(self._state["outliers"]),
                        doc="(V [V], residual [A]) of each point beyond 5 robust sigma.")
    command = property(lambda self: self._state["command"],
                       doc="The batch command's line that runs the fitted cell; None if dark.")
    warnings = property(lambda self: list(self._state["warnings"]),
                        doc="The reader's, the fit's and the run's warnings.")
    iterations = property(lambda self: self._state["iterations"],
                          doc="The least-squares solver's iterations.")
    evaluations = property(lambda self: self._state["evaluations"],
                           doc="The objective's passes over every point.")
    error = property(lambda self: self._state["error"],
                     doc="What ended the work after the fit (the record's error), or None.")
    cells = property(lambda self: self._state.get("cells", 1),
                     doc="The cells in series (fit's cells=); n is per cell.")
    success = property(lambda self: True,
                       doc="Always True: a curve that cannot be fitted raises FitError.")

    @property
    def x_names(self):
        """The names of the free parameters, the order of x, cov and corr."""
        return [k for k in FREE_ORDER if _is_free(self._state["parameters"][k])]

    @property
    def x(self):
        """The free parameters' values (x_names), in the window's units."""
        return np.array([self._state["parameters"][k][0] for k in self.x_names])

    @property
    def cov(self):
        """The free parameters' covariance s²·(JᵀJ)⁻¹, s² = Σresidual² / (points − free), J
        the fitted current's derivatives at the points; NaN where JᵀJ is singular or there
        are no more points than free parameters."""
        try:
            return self._cov
        except AttributeError:
            self._cov = _read_only(_covariance(self._state))
            return self._cov

    @property
    def corr(self):
        """The free parameters' correlation matrix, from cov."""
        cov = self.cov
        sigma = np.sqrt(np.diag(cov))
        return cov / np.outer(sigma, sigma)

    @property
    def model(self):
        """"single", or "double" where the double-diode model was fitted beside it."""
        return "single" if self._state.get("double") is None else "double"

    @property
    def double(self):
        """The double-diode fit (model="double"), or None: a dict of parameters (S, Jo, Jph,
        Rs, Rsh, n, Jo2 [A/cm2] and n2, each a Parameter), rmse and max_residual [A],
        max_residual_V [V], residuals [A] (beside V), Jo2_undetermined (the points do not
        pin the second diode), iterations and warnings."""
        double = self._state.get("double")
        if double is None:
            return None
        out = {k: v for k, v in double.items() if k != "model_comparison"}
        out["parameters"] = {k: Parameter(*v) for k, v in double["parameters"].items()}
        out["residuals"] = _read_only(np.array(double["residuals"]))
        return out

    @property
    def model_comparison(self):
        """The single- and double-diode fits compared (model="double"), or None: points,
        single_parameters, double_parameters, rmse_single, rmse_double [A], aic_single,
        aic_double, bic_single, bic_double (lower is better), F and p of the F-test, justified
        (p below 0.05) and sentence, as --fit --model double reports them."""
        double = self._state.get("double")
        return None if double is None else dict(double["model_comparison"])

    def to_dict(self):
        """The record of --fit --format json."""
        return json.loads(self._state["record"])

    def run(self):
        """The fitted cell's Run, with the settings --fit runs it with; a dark curve's fit
        raises FitError (a dark cell delivers no power)."""
        from . import FitError, run

        if self.dark:
            raise FitError("a dark curve: the cell delivers no power")
        s = self._state["settings"]
        return run(*self._state["cell"], n=s["n"], T=s["T"], Pin=s["Pin"], sweep=s["sweep"],
                   si_constants=s["si_constants"], solver=s["solver"], model=s["model"],
                   Jo2=s["Jo2"], n2=s["n2"])

    def fitted_current(self, V):
        """The fitted cell's exact current [A] at the voltages V [V], this program's sign."""
        from . import exact_current

        p = {k: v[0] for k, v in self._state["parameters"].items()}
        s = self._state["settings"]
        # A string of cells is one diode of the string's ideality.
        return exact_current(V, p["S"], p["Jo"], p["Jph"], p["Rs"], p["Rsh"],
                             n=self._state.get("cells", 1) * p["n"], T=s["T"],
                             si_constants=s["si_constants"])

    def plot(self, ax=None):
        """Draws the measured curve, the fit and the residuals with matplotlib (imported only
        here): into ax and a twin axis of it where given, otherwise into a new figure of two
        axes. Returns the axes drawn into, the curve's first."""
        import matplotlib.pyplot as plt

        if ax is None:
            _, (top, bottom) = plt.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1]})
        else:
            top, bottom = ax, ax.twinx()
        V = np.linspace(np.min(self.V), np.max(self.V), 400)
        top.plot(self.V, -1000 * self.I, "o", markersize=3, label="measured")
        top.plot(V, -1000 * self.fitted_current(V), "-", label="fit")
        top.set_ylabel("delivered current [mA]")
        top.legend()
        bottom.plot(self.V, 1e6 * self.residuals, ".", color="tab:red", label="residual")
        bottom.set_ylabel("residual [µA]")
        bottom.set_xlabel("V [V]")
        return top, bottom

    def __repr__(self):
        return f"<solar_iv.Fit of {self._state['file']}: rmse {self.rmse!r} A>"

    def _repr_html_(self):
        rows = [("file", self._state["file"]), ("rmse [A]", f"{self.rmse:.4g}")]
        for name, p in self.parameters.items():
            error = "" if p.std_error is None else f" ± {p.std_error:.3g}"
            rows.append((name, p.text + error + (" (fixed)" if p.fixed else "")
                         + (f" (at {p.bound})" if p.bound else "")))
        figures = self.figures
        if figures is not None:
            rows += [(f"{k} [{FIGURES[k][0]}]" if FIGURES[k][0] else k, f"{figures[k]:.6g}")
                     for k in FIGURES]
        return _table(rows)


def _is_free(parameter):
    value, _, bound, fixed, _ = parameter
    return not fixed and bound is None


def _covariance(state):
    """s²·(JᵀJ)⁻¹ of the free parameters, J from the implicit derivatives of the model's
    equation at each point's fitted current."""
    p = {k: v[0] for k, v in state["parameters"].items()}
    names = [k for k in FREE_ORDER if _is_free(state["parameters"][k])]
    V = np.asarray(state["V"])
    r = np.asarray(state["residuals"])
    T, k, q = state["constants"]
    S = p["S"]
    Io, Iph = p["Jo"] * S, p["Jph"] * S
    G = 0.0 if np.isinf(p["Rsh"]) else 1 / p["Rsh"]
    Rs, n = p["Rs"], p["n"]
    a = state.get("cells", 1) * n * k * T / q  # [V], the string's
    I = np.asarray(state["I"]) - r  # the fitted current, this program's sign
    u = V - I * Rs
    diode = I + Iph + Io - u * G  # Io·exp(u/a), from the equation itself
    D = diode * Rs / a + Rs * G + 1  # -∂F/∂I
    columns = {
        "Jph": -S / D,
        "Jo": S * (diode / Io - 1) / D,
        "Rs": -I * (diode / a + G) / D,
        "Rsh": -(G * G) * u / D,
        "n": -diode * u / (a * n) / D,
    }
    m, free = len(V), len(names)
    cov = np.full((free, free), np.nan)
    if free == 0 or m <= free:
        return cov
    # Per unit of each value, so that JᵀJ's entries are of one size (Jo's derivative is 1e12
    # times Rs's).
    scale = np.array([abs(p[name]) or 1.0 for name in names])
    J = np.column_stack([columns[name] for name in names]) * scale
    s2 = float(np.sum(r * r)) / (m - free)
    try:
        cov = s2 * np.linalg.inv(J.T @ J) * np.outer(scale, scale)
    except np.linalg.LinAlgError:
        pass
    return cov
