"""Studies beyond one machine: solar_iv.study mapped over a dask DataFrame's partitions.

    from distributed import Client
    client = Client("tcp://scheduler:8786")
    rows = solar_iv.dask.study(dask.dataframe.read_csv("cells-*.csv"), jobs=8).compute()

Each partition is studied on its worker with `jobs` threads; the rows come back as a dask
DataFrame with the partitions' index, the same rows study() gives for the whole table,
errors included (their line numbers are the whole table's).
"""

import numpy as np

from . import FIGURES, _study

__all__ = ["study"]


def _partition(frame, offsets, keywords, partition_info=None):
    import pandas

    first_row = offsets[partition_info["number"]] if partition_info is not None else 0
    rows = _study(frame, int(first_row), **keywords)
    return pandas.DataFrame(rows, index=frame.index)


def study(ddf, *, jobs=None, n=1.5, T=300, Pin=0.1, sweep=(-0.2, 1.0, 0.001), si_constants=False,
          solver="stepping", model="single", Jo2=0, n2=2):
    """Maps solar_iv.study over the partitions of the dask DataFrame ddf (columns as study's
    table), each on `jobs` threads of its worker (None: every hardware thread there).

    Returns a dask DataFrame of the columns Isc [A], Voc [V], Pmax [W], FF, Eta, Roc [Ω],
    Rsc [Ω], error and error_ja, with ddf's index; .compute() gives the rows study(ddf.compute(), ...)
    gives. The partitions' lengths are counted first (one pass over ddf), so that each
    partition's errors name the whole table's line.
    """
    import dask.dataframe
    import pandas

    if not isinstance(ddf, dask.dataframe.DataFrame):
        raise TypeError(f"ddf must be a dask DataFrame, not {type(ddf).__name__}")
    keywords = dict(jobs=jobs, n=n, T=T, Pin=Pin, sweep=sweep, si_constants=si_constants,
                    solver=solver, model=model, Jo2=Jo2, n2=n2)
    lengths = ddf.map_partitions(len).compute()
    offsets = [0, *np.cumsum(np.asarray(lengths, dtype=np.int64))[:-1].tolist()]
    meta = pandas.DataFrame({**{k: pandas.Series(dtype="float64") for k in FIGURES},
                             "error": pandas.Series(dtype=object),
                             "error_ja": pandas.Series(dtype=object)})
    return ddf.map_partitions(_partition, offsets, keywords, meta=meta)
