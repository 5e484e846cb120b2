"""titrate_many(): many titrations, in worker processes or on a Dask cluster.

The systems go in partitions (a list of systems per task), so that a task
is long enough for its scheduling to cost nothing beside it; results come
back in the order of the systems. Workers need only this package: the
solver has no state between calls.
"""
import itertools
import mmap
import os
import shutil
import tempfile
from collections import deque

import numpy as np

from ._errors import Error

__all__ = ["titrate_many"]


def _titrate_each(systems, options, errors):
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


def _titrate_partition(systems, options, errors, spill=None):
    """A task: the partition's outcomes, packed to travel back (their arrays
    in a file of the folder `spill` when one is given)."""
    return _pack(_titrate_each(systems, options, errors), spill)


# The arrays of a result, as _pack lays them end to end.
_ARRAYS = ("v", "x", "values", "converged", "method", "iterations", "precipitates", "_composition")


class _Packed:
    """A partition's outcomes in a few long arrays instead of ten small
    ones a result: pickled, sent and read back at the speed of a copy.

    items: per system, None for a result, a family's size, or its Error.
    shapes: per result, its points, curves, precipitates and species.
    arrays: the long arrays by name; or None, and `spilled` says where they
    are: (file, [(name, dtype, count, offset)]).
    heads: per result, an index into `kinds`, the distinct (x_name, curves,
    run number, asked, species) of the partition; systems: per result, its
    system as bytes.
    """
    __slots__ = ("items", "shapes", "arrays", "spilled", "kinds", "heads", "systems")

    def __init__(self, items, shapes, arrays, spilled, kinds, heads, systems):
        self.items, self.shapes, self.arrays, self.spilled = items, shapes, arrays, spilled
        self.kinds, self.heads, self.systems = kinds, heads, systems

    def __reduce__(self):
        return _Packed, (self.items, self.shapes, self.arrays, self.spilled, self.kinds, self.heads, self.systems)


def _asked_key(a):
    points = None if a.points is None else a.points.tobytes()
    return (repr((a.axes, a.x, a.coefficients, a.increments, a.runs, a.ph)), points)


def _pack(outcomes, spill=None):
    from ._core import pack_system
    items, results = [], []
    for o in outcomes:
        if isinstance(o, Error):
            items.append(o)
        elif isinstance(o, list):
            items.append(len(o))
            results.extend(o)
        else:
            items.append(None)
            results.append(o)
    shapes = np.empty((len(results), 4), dtype=np.int64)
    kinds, kind_of, asked_of, heads, systems = [], {}, {}, [], []
    for k, r in enumerate(results):
        shapes[k] = (len(r.v), r.values.shape[1], r.precipitates.shape[1], r._composition.shape[1])
        a = r._asked_for
        ak = asked_of.get(id(a))
        if ak is None:
            ak = asked_of[id(a)] = _asked_key(a)
        key = (r.x_name, tuple((c.name, c.quantity, c.species, c.right) for c in r.curves), r.run_number, ak,
               None if r._species is None else tuple(r._species))
        kind = kind_of.get(key)
        if kind is None:
            kind = kind_of[key] = len(kinds)
            kinds.append((r.x_name, r.curves, r.run_number, a, r._species))
        heads.append(kind)
        systems.append(r._system_state if r._system is None else pack_system(r._system))
    columns = {name: [np.ascontiguousarray(getattr(r, name)) for r in results] for name in _ARRAYS}
    arrays, spilled = None, None
    if spill is not None and results:
        spilled = _spill(columns, spill)
    if spilled is None:
        arrays = {name: np.concatenate([a.ravel() for a in parts]) if parts else None
                  for name, parts in columns.items()}
    return _Packed(items, shapes, arrays, spilled, kinds, heads, systems)


# The long arrays of a partition go through a file in memory rather than
# the pool's pipe: the parent reads the pipes of all workers on one thread,
# at a few hundred MB/s, and a partition of 248-point results is some
# 30 KB a result. Mapped, the file is read only when its arrays are.
_ALIGN = 64
_SPILL_BASE = "/dev/shm"


def _spill(columns, directory):
    """The columns written end to end in a new file of `directory`: (path,
    layout), or None when the file could not be written (full, absent)."""
    layout, offset, buffers = [], 0, []
    for name, parts in columns.items():
        dtype = parts[0].dtype
        count = sum(a.size for a in parts)
        layout.append((name, dtype.str, count, offset))
        buffers.extend(memoryview(a).cast("B") for a in parts if a.size)
        size = count * dtype.itemsize
        pad = -size % _ALIGN
        if pad:
            buffers.append(bytes(pad))
        offset += size + pad
    if offset == 0:
        return None  # no point at all: nothing to map
    path = None
    try:
        # The results keep their pages there while they live: never take
        # the last quarter of the folder's room, which others may need.
        room = os.statvfs(directory)
        if (room.f_bavail * room.f_frsize - offset) * 4 < room.f_blocks * room.f_frsize:
            return None
        fd, path = tempfile.mkstemp(dir=directory, suffix=".kx")
        try:
            written = 0
            # IOV_MAX buffers at most a call.
            for start in range(0, len(buffers), 1024):
                written += os.writev(fd, buffers[start:start + 1024])
        finally:
            os.close(fd)
        if written != offset:
            raise OSError("écriture incomplète")
    except OSError:
        if path is not None:
            try:
                os.unlink(path)
            except OSError:
                pass
        return None
    return path, layout


def _unspill(spilled):
    """The long arrays of a spilled partition, mapped from its file, which
    is removed at once (the mapping keeps its pages while arrays use them)."""
    path, layout = spilled
    try:
        with open(path, "rb") as f:
            # Private: the arrays can be written to without touching the file.
            mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_COPY)
    finally:
        os.unlink(path)
    return {name: np.frombuffer(mapped, dtype=np.dtype(dtype), count=count, offset=offset)
            for name, dtype, count, offset in layout}


def _unpack(packed):
    """The outcomes of _pack again, each result's arrays views of the long ones."""
    from ._titrate import Result
    shapes = packed.shapes
    n, curves, solids, species = (shapes[:, j] for j in range(4))
    ends = {"v": np.cumsum(n), "values": np.cumsum(n * curves), "precipitates": np.cumsum(n * solids),
            "_composition": np.cumsum(n * species)}
    ends = {k: np.concatenate(([0], e)).tolist() for k, e in ends.items()}
    a = packed.arrays if packed.spilled is None else _unspill(packed.spilled)
    v, x, values, converged, method, iterations, precipitates, composition = (a[name] for name in _ARRAYS)
    rows, cols = ends["v"], shapes.tolist()
    results = []
    for k, (kind, state) in enumerate(zip(packed.heads, packed.systems)):
        r = Result.__new__(Result)
        i, j = rows[k], rows[k + 1]
        points, c, s, m = cols[k]
        r.v, r.x, r.converged, r.method, r.iterations = v[i:j], x[i:j], converged[i:j], method[i:j], iterations[i:j]
        r.values = values[ends["values"][k]:ends["values"][k + 1]].reshape(points, c)
        r.precipitates = precipitates[ends["precipitates"][k]:ends["precipitates"][k + 1]].reshape(points, s)
        r._composition = composition[ends["_composition"][k]:ends["_composition"][k + 1]].reshape(points, m)
        r.x_name, r.curves, r.run_number, r._asked_for, r._species = packed.kinds[kind]
        if r._species is not None:
            r._species = list(r._species)
        r._system, r._system_state, r._extra = None, state, {}
        results.append(r)
    out, at = [], 0
    for item in packed.items:
        if item is None:
            out.append(results[at])
            at += 1
        elif isinstance(item, int):
            out.append(results[at:at + item])
            at += item
        else:
            out.append(item)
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


def _forkserver():
    """The forkserver start method, its server importing this package.

    forkserver: workers do not inherit the caller's threads (a notebook's, a
    Dask client's), which fork would copy in whatever state they are. A
    server that has imported the package forks workers that start in
    milliseconds instead of importing numpy each (a server already running
    keeps what it has).
    """
    import multiprocessing
    from multiprocessing import forkserver
    ctx = multiprocessing.get_context("forkserver")
    preload = getattr(getattr(forkserver, "_forkserver", None), "_preload_modules", None)
    if isinstance(preload, list) and __package__ not in preload:
        ctx.set_forkserver_preload(preload + [__package__])
    return ctx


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
            return _unpack(future.result())

        return list(_window(submit, result_of, parts, 4 * n_workers))

    if n_workers == 1:
        return [r for part in parts for r in _titrate_each(part, options, errors)]
    from concurrent.futures import ProcessPoolExecutor
    spill = _spill_folder()
    try:
        with ProcessPoolExecutor(max_workers=n_workers, mp_context=_forkserver()) as pool:
            def submit(part):
                return pool.submit(_titrate_partition, part, options, errors, spill)

            def result_of(future):
                return _unpack(future.result())

            return list(_window(submit, result_of, parts, 4 * n_workers))
    finally:
        if spill is not None:
            # Files of partitions never read (a refused system stopped the batch).
            shutil.rmtree(spill, ignore_errors=True)


def _spill_folder():
    """A private folder in memory (/dev/shm) for the partitions' arrays, or
    None where there is none: the pipe then carries them."""
    try:
        return tempfile.mkdtemp(prefix="kemitrax-", dir=_SPILL_BASE)
    except OSError:
        return None
