"""solar_iv.study against --table: the same rows, on any number of jobs."""

import csv
import io
import math
import re

import numpy as np
import pytest

import solar_iv
from conftest import EXAMPLES, measure

FIGURES = ["Isc", "Voc", "Pmax", "FF", "Eta", "Roc", "Rsc"]
# --table writes Isc in mA and Eta in %; the module gives A and a fraction of the same doubles.
TABLE_UNITS = {"Isc": 1000, "Eta": 100}
JAPANESE = "[\u3040-\u30ff\u4e00-\u9fff]"


def table_rows(path, *options, cwd=None):
    status, out, err = measure("--table", path, "-q", *options, cwd=cwd)
    assert status in (0, 1), err
    return list(csv.DictReader(io.StringIO(out.decode())))


def assert_same_rows(result, rows):
    assert len(result["error"]) == len(rows)
    for i, row in enumerate(rows):
        for name in FIGURES:
            field = row[name]
            value = result[name][i]
            if field == "":
                assert math.isnan(value), (i, name)
            else:
                assert value == float(field) / TABLE_UNITS.get(name, 1), (i, name)
        # --table's text is the Japanese one where the row has one, else the English.
        japanese = result["error_ja"][i]
        assert (result["error"][i] if japanese is None else japanese) == (row["error"] or None), i
        assert result["error"][i] is None or not re.search(JAPANESE, result["error"][i]), i


def write_table(path, columns):
    names = list(columns)
    with open(path, "w", newline="") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(names)
        for values in zip(*columns.values()):
            writer.writerow([("" if v is None else v) for v in values])


def test_the_example_table():
    rows = table_rows(EXAMPLES / "cells.csv")
    with open(EXAMPLES / "cells.csv") as f:
        lines = [line for line in f if not line.startswith("#")]
    table = {k: [r[k] for r in csv.DictReader(lines)] for k in ("name", "S", "Jo", "Jph", "Rs", "Rsh")}
    assert_same_rows(solar_iv.study(table, jobs=2), rows)


# Each table as the module takes it; the batch command reads the same written as CSV.
TABLES = [
    ("numbers, a resistance study",
     {"S": [0.5] * 40, "Jo": [1e-12] * 40, "Jph": [0.01] * 40,
      "Rs": list(np.linspace(0.1, 40, 40)), "Rsh": [50000.0] * 40}, []),
    ("texts with errors among them: not a number, an empty field, Rsh = 0",
     {"S": ["0.5", "abc", "0.5", "0.5"], "Jo": ["1E-12"] * 4, "Jph": ["0.01", "0.01", "", "0.01"],
      "Rs": ["10"] * 4, "Rsh": ["50000", "50000", "50000", "0"]}, []),
    ("settings columns n, T and solver",
     {"S": [0.5, 0.5, 0.5], "Jo": [1e-12] * 3, "Jph": [0.01] * 3, "Rs": [10, 10, 10],
      "Rsh": [50000] * 3, "n": [1.2, 1.5, 1.8], "T": [300, 320, 280],
      "solver": ["exact", "", "stepping"]}, []),
    ("a bad solver field", {"S": [0.5], "Jo": [1e-12], "Jph": [0.01], "Rs": [10], "Rsh": [5e4],
                            "solver": ["fast"]}, []),
]


@pytest.mark.parametrize("reason,table,options", TABLES, ids=[t[0] for t in TABLES])
def test_the_same_rows_as_the_table_command(reason, table, options, tmp_path):
    write_table(tmp_path / "table.csv", table)
    rows = table_rows(tmp_path / "table.csv", *options)
    for jobs in (1, 3, 8):
        assert_same_rows(solar_iv.study(table, jobs=jobs), rows)


def test_keywords_as_the_commands_options(tmp_path):
    table = {"S": [0.5, 1.0], "Jo": [1e-12, 2e-12], "Jph": [0.01, 0.02], "Rs": [10, 5], "Rsh": [5e4, 1e4]}
    write_table(tmp_path / "table.csv", table)
    rows = table_rows(tmp_path / "table.csv", "--n", "1.3", "--Pin", "0.09", "--solver", "exact",
                      "--sweep", "-0.1:0.9:0.002", "--si-constants")
    result = solar_iv.study(table, n=1.3, Pin=0.09, solver="exact", sweep=(-0.1, 0.9, 0.002),
                            si_constants=True)
    assert_same_rows(result, rows)


def test_a_dataframe_with_missing_values(tmp_path):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({"name": ["a", "b", "c"], "S": [0.5, float("nan"), 0.5],
                              "Jo": [1e-12] * 3, "Jph": [0.01] * 3, "Rs": [10.0, 10.0, 2.5],
                              "Rsh": [50000, 50000, 800], "batch": ["x", "y", "z"]})
    frame.to_csv(tmp_path / "frame.csv", index=False)
    rows = table_rows(tmp_path / "frame.csv")
    assert_same_rows(solar_iv.study(frame), rows)
    assert "column S" in solar_iv.study(frame)["error"][1]


def test_many_rows_on_many_jobs_equal_one_job():
    count = 2000
    rng = np.random.default_rng(3)
    table = {"S": rng.uniform(0.1, 2, count), "Jo": 10 ** rng.uniform(-13, -9, count),
             "Jph": rng.uniform(0.005, 0.04, count), "Rs": rng.uniform(0, 30, count),
             "Rsh": 10 ** rng.uniform(2, 6, count)}
    one = solar_iv.study(table, jobs=1)
    many = solar_iv.study(table, jobs=8)
    for name in FIGURES:
        np.testing.assert_array_equal(one[name], many[name])
    assert list(one["error"]) == list(many["error"])


BAD_TABLES = [
    ("no mapping", [1, 2, 3], TypeError, "mapping"),
    ("a column missing", {"S": [1], "Jo": [1e-12], "Jph": [0.01], "Rs": [1]}, ValueError,
     "no column 'Rsh'"),
    ("a name in the wrong case", {"S": [1], "jo": [1e-12], "Jph": [0.01], "Rs": [1], "Rsh": [1]},
     ValueError, "did you mean 'Jo'"),
    ("columns of different lengths", {"S": [1, 2], "Jo": [1e-12], "Jph": [0.01], "Rs": [1], "Rsh": [1]},
     ValueError, "rows"),
    ("a two-dimensional column", {"S": [[1]], "Jo": [1e-12], "Jph": [0.01], "Rs": [1], "Rsh": [1]},
     ValueError, "the column 'S' must be one-dimensional"),
]


@pytest.mark.parametrize("reason,table,kind,message", BAD_TABLES, ids=[t[0] for t in BAD_TABLES])
def test_bad_tables(reason, table, kind, message):
    with pytest.raises(kind, match=message):
        solar_iv.study(table)


@pytest.mark.parametrize("jobs,kind", [(0, ValueError), (-1, ValueError), (2.5, TypeError), ("4", TypeError)])
def test_bad_jobs(jobs, kind):
    with pytest.raises(kind, match="jobs"):
        solar_iv.study({"S": [1], "Jo": [1e-12], "Jph": [0.01], "Rs": [1], "Rsh": [1]}, jobs=jobs)


def test_an_empty_table():
    result = solar_iv.study({"S": [], "Jo": [], "Jph": [], "Rs": [], "Rsh": []})
    assert all(len(v) == 0 for v in result.values())


# Each row: a row's fault, its English error and the Japanese text --table writes for it.
ROW_ERRORS = [
    ("a field that is no number", {"S": "abc"},
     "line 2, column S: 'abc' is not a valid floating-point value",
     "line 2, column S: 'abc' は浮動小数点数ではありません"),
    ("the model's fault", {"Rsh": "0"}, "line 2: floating-point division by zero",
     "line 2: 0 による浮動小数点数除算"),
    ("a row's setting outside its rule", {"n": "-1"},
     "line 2: the ideality factor n must be above 0",
     "line 2: 理想係数 n は 0 より大きくなければなりません"),
    ("an English message of --table's own", {"solver": "fast"},
     "line 2, column solver: 'fast' is neither exact nor stepping", None),
]


@pytest.mark.parametrize("reason,fields,english,japanese", ROW_ERRORS,
                         ids=[r[0] for r in ROW_ERRORS])
def test_row_errors_are_english_with_the_japanese_beside(reason, fields, english, japanese):
    table = {"S": ["0.5"], "Jo": ["1E-12"], "Jph": ["0.01"], "Rs": ["10"], "Rsh": ["50000"],
             "n": ["1.5"], "solver": ["exact"]}
    table.update({k: [v] for k, v in fields.items()})
    result = solar_iv.study(table)
    assert result["error"][0] == english
    assert result["error_ja"][0] == japanese
