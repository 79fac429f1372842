"""solar_iv.dask.study on a distributed.LocalCluster of two worker processes: the same rows
as study(), errors and their lines included."""

import numpy as np
import pytest

import solar_iv

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pandas = pytest.importorskip("pandas")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as c:
        yield c


def cells(count):
    rng = np.random.default_rng(11)
    frame = pandas.DataFrame({"S": rng.uniform(0.1, 2, count), "Jo": 10 ** rng.uniform(-13, -9, count),
                              "Jph": rng.uniform(0.005, 0.04, count), "Rs": rng.uniform(0, 30, count),
                              "Rsh": 10 ** rng.uniform(2, 6, count)})
    # Rows that fail, in later partitions: their errors must name the whole table's line.
    if count > 151:
        frame.loc[[37, 150], "Rsh"] = 0.0
        frame.loc[151, "S"] = np.nan
    return frame


# Each row: the partitions, and the keywords every row's run takes.
CASES = [
    ("four partitions", 4, {}),
    ("one partition", 1, {}),
    ("seven partitions, the exact solver and n", 7, {"solver": "exact", "n": 1.3}),
]


@pytest.mark.parametrize("reason,partitions,keywords", CASES, ids=[c[0] for c in CASES])
def test_the_clusters_rows_equal_studys(reason, partitions, keywords, client):
    frame = cells(200)
    expected = solar_iv.study(frame, **keywords)
    rows = solar_iv.dask.study(dd.from_pandas(frame, npartitions=partitions), jobs=1, **keywords)
    got = rows.compute()
    assert list(got.index) == list(frame.index)
    for name in solar_iv.FIGURES:
        np.testing.assert_array_equal(got[name].to_numpy(), expected[name])
    assert list(got["error"]) == list(expected["error"])
    assert list(got["error_ja"]) == list(expected["error_ja"])
    assert "line 153" in expected["error"][151], expected["error"][151]


def test_refuses_what_is_no_dask_frame():
    with pytest.raises(TypeError, match="dask DataFrame"):
        solar_iv.dask.study(cells(3))
