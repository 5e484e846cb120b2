"""titrate_many(): many titrations, in worker processes or on a Dask cluster.

The systems go in partitions (a list of systems per task), so that a task
is long enough for its scheduling to cost nothing beside it; results come
back in the order of the systems. Workers need only this package: the
solver has no state between calls.
"""
import itertools
import os
from collections import deque

from ._errors import Error

__all__ = ["titrate_many"]


def _titrate_partition(systems, options, errors):
    from ._titrate import titrate
    out = []
    for s in systems:
        try:
            out.append(titrate(s, **options))
        except Error as e:
            if errors == "raise":
                raise
            out.append(e)
    return out


def _partitions(systems, size):
    it = iter(systems)
    while True:
        part = list(itertools.islice(it, size))
        if not part:
            return
        yield part


def _window(submit, result_of, parts, depth):
    """Results of the partitions in order, at most `depth` of them in flight."""
    pending = deque()
    for part in parts:
        pending.append(submit(part))
        if len(pending) >= depth:
            yield from result_of(pending.popleft())
    while pending:
        yield from result_of(pending.popleft())


def titrate_many(systems, client=None, *, workers=None, partition=None, errors="raise", **options):
    """The titrations of a list (or any iterable) of systems, as a list of
    results in the same order.

    systems: dicts (or JSON texts, or paths) in the calculator's schema,
    catalogue products or explicit models alike.
    client: None for a local pool of `workers` processes (all cores by
    default); a dask.distributed Client to run the partitions on its cluster.
    partition: systems per task (default: enough for about 8 tasks a worker).
    errors: "raise" stops at the first refused system; "keep" puts its
    kemitrax.Error in the list in its place.
    options: passed to titrate() for every system (points, quantities, check...).
    """
    if errors not in ("raise", "keep"):
        raise ValueError('errors: "raise" or "keep"')
    if isinstance(systems, (list, tuple)):
        count = len(systems)
    else:
        count = None
    if client is not None:
        n_workers = max(1, len(client.scheduler_info().get("workers", {})) or 1)
    else:
        n_workers = workers or os.cpu_count() or 1
    if partition is None:
        partition = max(1, min(2000, (count or 4000) // (8 * n_workers) or 1))
    parts = _partitions(systems, partition)

    if client is not None:
        def submit(part):
            return client.submit(_titrate_partition, part, options, errors, pure=False)

        def result_of(future):
            return future.result()

        return list(_window(submit, result_of, parts, 4 * n_workers))

    if n_workers == 1:
        return [r for part in parts for r in _titrate_partition(part, options, errors)]
    import multiprocessing
    from concurrent.futures import ProcessPoolExecutor
    # forkserver: workers do not inherit the caller's threads (a notebook's,
    # a Dask client's), which fork would copy in whatever state they are.
    ctx = multiprocessing.get_context("forkserver")
    with ProcessPoolExecutor(max_workers=n_workers, mp_context=ctx) as pool:
        def submit(part):
            return pool.submit(_titrate_partition, part, options, errors)

        def result_of(future):
            return future.result()

        return list(_window(submit, result_of, parts, 4 * n_workers))
