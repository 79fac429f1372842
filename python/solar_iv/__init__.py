"""solar-iv for Python: the listing-exact run, the exact single-diode current and the
field's vectorised single-diode functions, the fit of measured curves, studies on every core
(and on a dask cluster: solar_iv.dask) and the comparison of listings, on numpy arrays.

Figures are in SI units with the generator's sign for currents (Isc > 0 in A); the window's
texts stay in figure_texts.

    >>> import solar_iv
    >>> run = solar_iv.run(0.5, 1e-12, 0.01, 10, 50000)
    >>> run.figure_texts["Voc"]
    '0.892776322492829'
    >>> print(f"Isc = {run.figures['Isc']:.6f} A, FF = {run.figures['FF']:.3f}")
    Isc = 0.004999 A, FF = 0.774
"""

import operator
import os
import warnings as _warnings

import numpy as _np

from . import _solar_iv
from ._fit import Fit
from ._messages import english as _english
from ._messages import row_errors as _row_errors
from ._results import FIGURES, Comparison, Parameter, Run, SolarIVWarning, si_figures
from ._solar_iv import Curve, CurveError, FitError, ModelError, ParameterError, __version__

__all__ = [
    "Comparison",
    "Curve",
    "CurveError",
    "FIGURES",
    "Fit",
    "FitError",
    "ModelError",
    "Parameter",
    "ParameterError",
    "Run",
    "SolarIVWarning",
    "__version__",
    "compare",
    "exact_current",
    "fit",
    "i_from_v",
    "read_curve",
    "run",
    "singlediode",
    "study",
    "v_from_i",
]

# The most threads a call may start, as the batch command's --jobs allows.
_MOST_JOBS = 4096


def _jobs(jobs):
    """The number of threads: jobs, or every hardware thread for None."""
    if jobs is None:
        return os.cpu_count() or 1
    if isinstance(jobs, bool):
        raise TypeError("jobs must be an int or None, not bool")
    try:
        count = operator.index(jobs)
    except TypeError:
        raise TypeError(f"jobs must be an int or None, not {type(jobs).__name__}") from None
    if not 1 <= count <= _MOST_JOBS:
        raise ValueError(f"jobs must be from 1 to {_MOST_JOBS}, not {count}")
    return count


def _count(value, name):
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        count = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None
    if not 1 <= count < 2**63:
        raise ValueError(f"{name} must be 1 or more (and below 2**63), not {count}")
    return count


def _run_number(run):
    """A reader's run or sweep number (from 1), or None."""
    if run is None:
        return None
    if isinstance(run, bool):
        raise TypeError("run must be an int or None, not bool")
    try:
        number = operator.index(run)
    except TypeError:
        raise TypeError(f"run must be an int or None, not {type(run).__name__}") from None
    if not 1 <= number < 2**63:
        raise ValueError(f"run must be 1 or more (and below 2**63), not {number}")
    return number


def _flag(value, name):
    if isinstance(value, (bool, _np.bool_)):
        return bool(value)
    raise TypeError(f"{name} must be True or False, not {type(value).__name__}")


def _str(value, name):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    return value


def _text(value, name, allowed):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if value not in allowed:
        raise ValueError(f"{name}: {value!r} is none of {', '.join(allowed)}")
    return value


def _warn_each(texts, skip=()):
    for text in texts:
        if text not in skip:
            _warnings.warn(text, SolarIVWarning, stacklevel=3)


def run(S, Jo, Jph, Rs, Rsh, *, n=1.5, T=300, Pin=0.1, sweep=(-0.2, 1.0, 0.001),
        si_constants=False, solver="stepping", model="single", Jo2=0, n2=2):
    """Runs the measure command once, as a fresh window's measure button does.

    S [cm2], Jo [A/cm2], Jph [A/cm2], Rs [Ω] and Rsh [Ω] are each a text as the window's
    field takes it ("1E-12", "." as the decimal separator) or a number, taken as its
    shortest round-trip text (repr): run(0.5, 1e-12, 0.01, 10, 50000) gives the listing of
    run("0.5", "1E-12", "0.01", "10", "50000").

    The keywords are the batch command's options: n, T [K], Pin [W/cm2], sweep (FROM, TO,
    STEP) [V], si_constants (exact SI k and q) and solver ("stepping", the listing's search,
    or "exact", the equation's root), model ("single", or "double": a second diode of
    Jo2 [A/cm2] and ideality n2 in parallel, solved by the exact solver only). The defaults
    give the window's listing.

    Returns a Run (figures in SI units, Isc > 0 in A). Raises ParameterError for a text that
    is not a number, ModelError for the model's faults (the window's message in
    .message_ja), ValueError for a setting outside its rule. A math-error report ("exp:
    OVERFLOW error") is a RuntimeWarning. The interpreter's lock is released while it runs.
    """
    return Run(_solar_iv.run(S, Jo, Jph, Rs, Rsh, n, T, Pin, sweep, _flag(si_constants, "si_constants"),
                             _str(solver, "solver"), _str(model, "model"), Jo2, n2))


def exact_current(V, S, Jo, Jph, Rs, Rsh, *, n=1.5, T=300, Jo2=0, n2=2, si_constants=False,
                  errors="warn", jobs=None):
    """The exact single-diode current [A] at the voltages V [V], element by element.

    The root of I = Io*(exp((V - I*Rs)/(n*k*T/q)) - 1) + (V - I*Rs)/Rsh - Jph*S with
    Io = Jo*S, in this program's sign (negative where the cell delivers power), as the exact
    solver (solver="exact") finds it: in double precision, within an ulp of the root. V is
    any array-like; S [cm2], Jo [A/cm2], Jph [A/cm2], Rs [Ω], Rsh [Ω], n and T [K] are
    numbers or arrays that broadcast with V (numpy's rules); the result has the broadcast
    shape (a float for scalars). Jo2 [A/cm2] and n2 add the double-diode model's second
    diode, S*Jo2*(exp((V - I*Rs)/(n2*k*T/q)) - 1); Jo2 = 0 is the single-diode model, bit
    for bit. si_constants takes the exact SI k and q.

    A voltage without a finite current (a fault of the model, no operating point, a NaN)
    gives NaN at its index: errors="warn" (the default) warns with a RuntimeWarning that
    gives their count and the first one's index and voltage, "ignore" does not, and "raise"
    raises ModelError naming them instead. jobs: threads (None: every hardware thread); the
    result is the same bits on any number. ValueError for an n or T outside its rule.
    """
    errors = _text(errors, "errors", ("warn", "raise", "ignore"))
    current, count, first = _solar_iv.exact_current(V, S, Jo, Jph, Rs, Rsh, n, T, Jo2, n2,
                                                    _flag(si_constants, "si_constants"), _jobs(jobs))
    if count:
        index, voltage, message = first
        where = index[0] if len(index) == 1 else index
        size = _np.size(current)
        text = (f"{count} of {size} voltage{'s' if size != 1 else ''} "
                f"{'have' if count != 1 else 'has'} no finite current; the first at index {where}, "
                f"V = {voltage!r} V: {_english(message)}")
        if errors == "raise":
            error = ModelError(text)
            error.message_ja = message
            error.count, error.index, error.V = count, where, voltage
            raise error
        if errors == "warn":
            _warnings.warn(text, RuntimeWarning, stacklevel=2)
    return current


def study(table, *, jobs=None, n=1.5, T=300, Pin=0.1, sweep=(-0.2, 1.0, 0.001), si_constants=False,
          solver="stepping", model="single", Jo2=0, n2=2):
    """Runs a study: one run per row of the table, on `jobs` threads, as --table does.

    table is a mapping of column name to array, or a pandas DataFrame. Its columns are S,
    Jo, Jph, Rs, Rsh and the optional settings columns n, T and solver, as in --table, and
    optionally name (with model="double" also Jo2 and n2, as --table --model double takes
    them); other columns are passed over. A number is taken as its shortest
    round-trip text, a missing value (None, NaN) as an empty field, a str as it is.

    The keywords set every row's settings as the batch command's options do; a row's own n,
    T and solver columns take their place. jobs: threads (None: every hardware thread). The
    interpreter's lock is released while it runs; Ctrl+C stops it.

    Returns a dict of arrays, one row per set in table order: the seven figures in SI units
    (Isc [A, positive for a generating cell], Voc [V], Pmax [W], FF, Eta (fractions), Roc
    and Rsc [Ω]; NaN where the row made no figures), error: str in English, or None for a
    row without error (a row's line is its index plus 2, as in the table's CSV), and
    error_ja: the message --table gives where it is Japanese, else None (--table's text is
    error_ja where it is set, else error). The rows are the same whatever the number of jobs.
    """
    return _study(table, 0, jobs=jobs, n=n, T=T, Pin=Pin, sweep=sweep, si_constants=si_constants,
                  solver=solver, model=model, Jo2=Jo2, n2=n2)


def _study(table, first_row, *, jobs, n, T, Pin, sweep, si_constants, solver, model, Jo2, n2):
    """study's rows of a table that starts at the row first_row of a larger one."""
    result = _solar_iv.study(table, _jobs(jobs), n, T, Pin, sweep, _flag(si_constants, "si_constants"),
                             _str(solver, "solver"), _str(model, "model"), Jo2, n2, first_row)
    figures = si_figures({k: result[k] for k in FIGURES})
    errors, errors_ja = _row_errors(result["error"])
    return {**figures, "error": errors, "error_ja": errors_ja}


def compare(old, new):
    """Compares two listings digit for digit, as solar-iv-measure --compare does.

    old and new are each a path (str without a line break, or os.PathLike), the bytes of a
    listing (Run.listing_bytes()), or a listing's text (a str with line breaks, as
    "\\r\\n".join(Run.listing()) + "\\r\\n"). Lines are aligned by run and by voltage, so
    that a missing or extra line is told as such. Returns a Comparison. Raises OSError for a
    file that cannot be read and ValueError for one that is no listing.
    """
    def side(value):
        if isinstance(value, str) and ("\n" in value or "\r" in value):
            return value.encode("cp932")
        return value

    return Comparison(_solar_iv.compare(side(old), side(new)))


_READER_KEYWORDS = ("voltage_column", "current_column", "mA", "sign", "run", "unit", "separator",
                    "decimal_separator")


def read_curve(path, *, voltage_column=None, current_column=None, mA=False, sign=None, run=None,
               S=None, dark=None, unit=None, separator=None, decimal_separator=None):
    """Reads a measured I-V curve from a file, as solar-iv-measure --fit reads it.

    The file is a table (CSV, ";"-separated, tabs or blanks, with or without a header), or
    one of this program's own outputs (a listing, a points file, the window's runs CSV).
    Every choice left None is told by the file, as the command tells it: voltage_column and
    current_column name the header's columns; mA=True or unit ("A", "mA", "A/cm2",
    "mA/cm2") gives the current's unit, S [cm2] the area a density is multiplied by; sign is
    "load" (this program's: negative where the cell delivers power) or "generator"; dark
    says whether it is a dark curve; run picks a run of a listing or runs CSV, or a sweep of
    a table (from 1; the last when None); separator (",", ";", "tab", "blanks") and
    decimal_separator ("." or ",") give the table's form.

    Returns a Curve: V [V] and I [A] sorted by voltage in this program's sign, with what was
    told or given and the reader's warnings, each also issued as a SolarIVWarning. Raises
    CurveError with the command's message.
    """
    curve = _solar_iv.read_curve(path, voltage_column=voltage_column, current_column=current_column,
                                 mA=_flag(mA, "mA"), sign=sign, run=_run_number(run), S=S, dark=dark,
                                 unit=unit, separator=separator, decimal_separator=decimal_separator)
    _warn_each(curve.warnings)
    return curve


def fit(curve, I=None, *, S=1, T=300, n=None, si_constants=False, dark=None, loss="linear",
        model="single", n2=2, cells=None, voltage_column=None, current_column=None, mA=False, sign=None, run=None, unit=None,
        separator=None, decimal_separator=None):
    """Fits the single-diode parameters to a measured curve, as solar-iv-measure --fit does.

    The curve is a Curve (read_curve), a path, or V [V] and I [A] arrays (I given), which
    are read as a file of two columns would be. S [cm2] is the cell's area, T [K] its
    temperature, n the ideality factor to keep (fitted when None); si_constants takes the
    exact SI k and q. dark: True fits a dark curve (Jph held at 0), False a lit one, None
    lets the data tell. loss is "linear" (least squares), or "soft-l1", "cauchy" or "huber"
    to let a few wild points count less, as --loss. cells: a string of this many equal
    cells in series (a module), n then per cell. model="double" fits the double-diode
    model beside the single one, as --fit --model double does (n2 held at n2, or fitted
    where None; the linear loss only): Fit.double holds its parameters (Jo2, n2 among them)
    and Fit.model_comparison the two models' RMSE, AIC, BIC and F-test.

    The reader's keywords (voltage_column, current_column, mA, sign, run, unit, separator,
    decimal_separator; see read_curve) apply when a path or arrays are read; with a Curve,
    read already, they are a TypeError.

    Returns a Fit (figures in SI units; residuals in the order of the arrays or file given). Reader
    and fit warnings are issued as SolarIVWarning and kept in Fit.warnings. Raises
    CurveError for a curve that cannot be read, FitError for one that cannot be fitted. The
    interpreter's lock is released while it fits.
    """
    given = {"voltage_column": voltage_column, "current_column": current_column, "mA": mA,
             "sign": sign, "run": run, "unit": unit, "separator": separator,
             "decimal_separator": decimal_separator}
    is_curve = isinstance(curve, Curve)
    if is_curve:
        for name in _READER_KEYWORDS:
            if given[name] is not None and given[name] is not False:
                raise TypeError(f"fit: {name}= applies when reading a curve, and this Curve is read "
                                f"already; give it to read_curve, or give fit the path")
    order = None
    if I is not None and not is_curve and not isinstance(curve, (str, os.PathLike)):
        V_given = _np.asarray(curve, dtype=float) if _np.ndim(curve) == 1 else None
        if V_given is not None:
            order = _np.argsort(V_given, kind="stable")
    state = _solar_iv.fit(curve, I, S, T, n, _flag(si_constants, "si_constants"), voltage_column,
                          current_column, _flag(mA, "mA"), sign, _run_number(run), unit, separator,
                          decimal_separator, dark, _str(loss, "loss"), _str(model, "model"), n2,
                          None if cells is None else _count(cells, "cells"))
    if order is not None and (len(order) != len(state["V"])
                              or not _np.array_equal(V_given[order], state["V"])):
        order = None  # the reader took part of the arrays (one sweep of several)
    file_order = state.pop("file_order", None)
    if order is None:
        order = file_order  # a file's or a Curve's order, of the points the reader kept
    result = Fit(state, order)
    _warn_each(result.warnings, curve.warnings if is_curve else ())
    if result.double is not None:
        _warn_each(result.double["warnings"])
    return result


from ._single_diode import i_from_v, singlediode, v_from_i  # noqa: E402


def __getattr__(name):
    # solar_iv.dask imports dask only when asked for.
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module 'solar_iv' has no attribute {name!r}")
