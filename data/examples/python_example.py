"""A worked example of the Python module solar_iv, cell by cell as in a notebook.

From the project's top directory, after the build:

    PYTHONPATH=build/python /usr/bin/python3 data/examples/python_example.py [DIRECTORY]

It reads the measured curve data/examples/measured-cell.csv, fits the single-diode model to
it, plots the curve, the fit and the residuals into DIRECTORY/python-example.png (a new
temporary directory unless one is named; scripts/screenshot_check.sh remakes the picture of
docs/) and runs a small study of the fitted cell's series resistance into a pandas DataFrame.
"""

import sys
import tempfile
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt
import numpy as np
import pandas as pd

import solar_iv

here = Path(__file__).resolve().parent
pictures = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(tempfile.mkdtemp(prefix="solar-iv-"))
pictures.mkdir(parents=True, exist_ok=True)
figure_file = pictures / "python-example.png"

# %% The measured curve: V [V] and I [A], in this program's sign (negative where the cell
# delivers power), whatever sign and unit the file has.
curve = solar_iv.read_curve(here / "measured-cell.csv")
print(f"{len(curve)} points, counted the {curve.sign}'s way")

# %% The fit: the five parameters and n, with their standard errors.
fit = solar_iv.fit(curve, S=1, T=298.15)
for name, p in fit.parameters.items():
    error = "" if p.std_error is None else f" ± {p.std_error:.3g}"
    print(f"{name:4} {p.text}{error}")
print(f"rmse {fit.rmse:.3g} A; the fitted cell: {fit.command}")

# %% The fitted cell's current on a fine grid, from the exact solver.
p = {name: q.value for name, q in fit.parameters.items()}
V = np.linspace(curve.V.min(), curve.V.max(), 500)
I = solar_iv.exact_current(V, p["S"], p["Jo"], p["Jph"], p["Rs"], p["Rsh"], n=p["n"], T=298.15)

figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(7, 6),
                                     gridspec_kw={"height_ratios": [3, 1]})
top.plot(curve.V, -1000 * curve.I, "o", markersize=4, label="measured")
top.plot(V, -1000 * I, "-", label="fit")
top.set_ylabel("delivered current [mA]")
top.set_title("measured-cell.csv and its single-diode fit")
top.grid(True, alpha=0.3)
top.legend()
bottom.plot(curve.V, 1e6 * fit.residuals, "o-", markersize=3)
bottom.axhline(0, color="grey", linewidth=0.8)
bottom.set_xlabel("voltage [V]")
bottom.set_ylabel("residual [µA]")
bottom.grid(True, alpha=0.3)
figure.tight_layout()
figure.savefig(figure_file, dpi=100)
print(f"wrote {figure_file}")

# %% A small study: the fitted cell with five series resistances, on every core.
texts = {name: q.text for name, q in fit.parameters.items()}
table = pd.DataFrame({"S": texts["S"], "Jo": texts["Jo"], "Jph": texts["Jph"],
                      "Rs": [0.5, 1, 2, 4, 8], "Rsh": texts["Rsh"], "n": float(texts["n"]),
                      "T": 298.15})
rows = pd.DataFrame(solar_iv.study(table))
print(pd.concat([table[["Rs"]], rows[["Isc", "Voc", "Pmax", "FF", "Eta", "error"]]], axis=1))
