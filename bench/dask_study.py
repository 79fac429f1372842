#!/usr/bin/env python3
"""solar_iv.dask.study on a distributed.LocalCluster against solar_iv.study on the same
cores, side by side in one run, with the rows checked equal.

    PYTHONPATH=build/python python3 bench/dask_study.py [--cells 1000000] [--workers 2]
                                                       [--partitions 16] [--solver exact]

The cluster has --workers processes of one thread each, study() as many threads; the cells
are a grid of Rs and Rsh around the window's initial cell. Prints both times, the cells per
second and their ratio (the cluster's throughput over study's)."""

import argparse
import time

import numpy as np
import pandas as pd

import solar_iv
import solar_iv.dask


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cells", type=int, default=1_000_000)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--partitions", type=int, default=16)
    parser.add_argument("--solver", default="stepping")
    args = parser.parse_args()

    import dask.dataframe as dd
    from distributed import Client, LocalCluster

    rng = np.random.default_rng(1)
    cells = pd.DataFrame({"S": np.full(args.cells, 0.5), "Jo": np.full(args.cells, 1e-12),
                          "Jph": np.full(args.cells, 0.01), "Rs": rng.uniform(0.5, 40, args.cells),
                          "Rsh": rng.uniform(500, 90000, args.cells)})
    start = time.perf_counter()
    local = solar_iv.study(cells, jobs=args.workers, solver=args.solver)
    local_s = time.perf_counter() - start

    with LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster):
        frame = dd.from_pandas(cells, npartitions=args.partitions).persist()
        start = time.perf_counter()
        rows = solar_iv.dask.study(frame, jobs=1, solver=args.solver).compute()
        cluster_s = time.perf_counter() - start

    same = all(np.array_equal(rows[k].to_numpy(), local[k], equal_nan=True) for k in solar_iv.FIGURES)
    same = same and list(rows["error"]) == list(local["error"])
    print(f"{args.cells} cells, {args.workers} cores, solver {args.solver}")
    print(f"study(jobs={args.workers}):                 {local_s:8.2f} s  {args.cells / local_s:10.0f} cells/s")
    print(f"dask.study on LocalCluster({args.workers}x1): {cluster_s:8.2f} s  {args.cells / cluster_s:10.0f} cells/s")
    print(f"throughput ratio (cluster / study): {local_s / cluster_s:.3f}; rows equal: {same}")


if __name__ == "__main__":
    main()
