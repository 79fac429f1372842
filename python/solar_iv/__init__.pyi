"""Type stubs of solar_iv, so that editors complete its names."""

import os
from typing import Any, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

Number = Union[float, int, np.floating, np.integer]
ParameterValue = Union[str, Number]
ArrayLike = npt.ArrayLike
PathLike = Union[str, "os.PathLike[str]"]

class ParameterError(ValueError):
    """A parameter text that is not a number."""

class ModelError(ArithmeticError):
    """A fault of the model's arithmetic, or a voltage without an operating point."""

class CurveError(ValueError):
    """A measured curve that cannot be read."""

class FitError(RuntimeError):
    """A curve the fit cannot fit."""

class SolarIVWarning(UserWarning):
    """A weak spot of a measured curve or of its fit."""

FIGURES: dict[str, Tuple[str, str]]

class Run:
    """One run of the measure command."""

    V: npt.NDArray[np.float64]
    I: npt.NDArray[np.float64]
    P: npt.NDArray[np.float64]
    figures: dict[str, float]
    figure_texts: dict[str, str]
    texts: dict[str, str]
    settings: dict[str, Any]
    parameters: Tuple[str, str, str, str, str]
    def listing(self) -> list[str]: ...
    def listing_bytes(self) -> bytes: ...

class Curve:
    """A measured I-V curve."""

    V: npt.NDArray[np.float64]
    I: npt.NDArray[np.float64]
    file_order: npt.NDArray[np.intp]
    sign: str
    sign_detected: bool
    sign_sure: bool
    dark: bool
    dark_detected: bool
    unit: str
    run: int
    run_count: int
    columns: list[str]
    warnings: list[str]
    file: str
    def __len__(self) -> int: ...

class Parameter:
    """A fitted parameter."""

    value: float
    std_error: Optional[float]
    bound: Optional[str]
    fixed: bool
    text: str
    def __iter__(self) -> Any: ...

class Fit:
    """The fit of a measured curve."""

    rmse: float
    max_residual: float
    max_residual_V: float
    parameters: dict[str, Parameter]
    V: npt.NDArray[np.float64]
    I: npt.NDArray[np.float64]
    residuals: npt.NDArray[np.float64]
    success: bool
    x: npt.NDArray[np.float64]
    x_names: list[str]
    cov: npt.NDArray[np.float64]
    corr: npt.NDArray[np.float64]
    figures: Optional[dict[str, float]]
    figure_texts: Optional[dict[str, str]]
    figures_error: Optional[str]
    dark: bool
    loss: str
    robust_sigma: float
    outliers: list[Tuple[float, float]]
    command: Optional[str]
    warnings: list[str]
    iterations: int
    evaluations: int
    error: Optional[str]
    def to_dict(self) -> dict[str, Any]: ...
    def run(self) -> Run: ...
    def fitted_current(self, V: ArrayLike) -> npt.NDArray[np.float64]: ...
    def plot(self, ax: Any = None) -> Tuple[Any, Any]: ...

class Comparison:
    """The comparison of two listings."""

    identical: bool
    first_difference: Optional[dict[str, Any]]
    text: str
    def to_dict(self) -> dict[str, Any]: ...
    def __bool__(self) -> bool: ...

def run(
    S: ParameterValue,
    Jo: ParameterValue,
    Jph: ParameterValue,
    Rs: ParameterValue,
    Rsh: ParameterValue,
    *,
    n: Number = 1.5,
    T: Number = 300,
    Pin: Number = 0.1,
    sweep: Sequence[Number] = (-0.2, 1.0, 0.001),
    si_constants: bool = False,
    solver: str = "stepping",
    model: str = "single",
    Jo2: Number = 0,
    n2: Number = 2,
) -> Run: ...
def exact_current(
    V: ArrayLike,
    S: ArrayLike,
    Jo: ArrayLike,
    Jph: ArrayLike,
    Rs: ArrayLike,
    Rsh: ArrayLike,
    *,
    n: ArrayLike = 1.5,
    T: ArrayLike = 300,
    Jo2: ArrayLike = 0,
    n2: ArrayLike = 2,
    si_constants: bool = False,
    errors: str = "warn",
    jobs: Optional[int] = None,
) -> Union[float, npt.NDArray[np.float64]]: ...
def study(
    table: Mapping[str, ArrayLike],
    *,
    jobs: Optional[int] = None,
    n: Number = 1.5,
    T: Number = 300,
    Pin: Number = 0.1,
    sweep: Sequence[Number] = (-0.2, 1.0, 0.001),
    si_constants: bool = False,
    solver: str = "stepping",
    model: str = "single",
    Jo2: Number = 0,
    n2: Number = 2,
) -> dict[str, npt.NDArray[Any]]: ...
def compare(old: Union[PathLike, bytes], new: Union[PathLike, bytes]) -> Comparison: ...
def i_from_v(voltage: ArrayLike, photocurrent: ArrayLike, saturation_current: ArrayLike,
             resistance_series: ArrayLike, resistance_shunt: ArrayLike,
             nNsVth: ArrayLike) -> npt.NDArray[np.float64]: ...
def v_from_i(current: ArrayLike, photocurrent: ArrayLike, saturation_current: ArrayLike,
             resistance_series: ArrayLike, resistance_shunt: ArrayLike,
             nNsVth: ArrayLike) -> npt.NDArray[np.float64]: ...
def singlediode(photocurrent: ArrayLike, saturation_current: ArrayLike,
                resistance_series: ArrayLike, resistance_shunt: ArrayLike,
                nNsVth: ArrayLike) -> Any: ...
def read_curve(
    path: PathLike,
    *,
    voltage_column: Optional[str] = None,
    current_column: Optional[str] = None,
    mA: bool = False,
    sign: Optional[str] = None,
    run: Optional[int] = None,
    S: Optional[Number] = None,
    dark: Optional[bool] = None,
    unit: Optional[str] = None,
    separator: Optional[str] = None,
    decimal_separator: Optional[str] = None,
) -> Curve: ...
def fit(
    curve: Union[Curve, PathLike, ArrayLike],
    I: Optional[ArrayLike] = None,
    *,
    S: Number = 1,
    T: Number = 300,
    n: Optional[Number] = None,
    si_constants: bool = False,
    dark: Optional[bool] = None,
    loss: str = "linear",
    voltage_column: Optional[str] = None,
    current_column: Optional[str] = None,
    mA: bool = False,
    sign: Optional[str] = None,
    run: Optional[int] = None,
    unit: Optional[str] = None,
    separator: Optional[str] = None,
    decimal_separator: Optional[str] = None,
) -> Fit: ...
