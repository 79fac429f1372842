"""solar-iv for Python: the listing-exact run, the exact single-diode current, the fit of
measured curves, studies on every core and the comparison of listings, on numpy arrays.

    >>> import solar_iv
    >>> solar_iv.run(0.5, 1e-12, 0.01, 10, 50000).figures["Voc"]
    0.8927763224928292
"""

from ._solar_iv import (
    Comparison,
    Curve,
    CurveError,
    Fit,
    FitError,
    ModelError,
    Parameter,
    ParameterError,
    Run,
    __version__,
    compare,
    exact_current,
    fit,
    read_curve,
    run,
    study,
)

__all__ = [
    "Comparison",
    "Curve",
    "CurveError",
    "Fit",
    "FitError",
    "ModelError",
    "Parameter",
    "ParameterError",
    "Run",
    "__version__",
    "compare",
    "exact_current",
    "fit",
    "read_curve",
    "run",
    "study",
]
