import pickle
import threading

import numpy as np
import pytest

import kemitrax as kx


def systems(n):
    """Ethanoic acid by sodium hydroxide at n concentrations (explicit models)."""
    return [{"constituents": [{"name": "CH3COO-", "pKa": [4.76]}],
             "PCINI": {"H+": c, "CH3COO-": c}, "PCTIT": {"HO-": 0.1}, "V0": 10, "Vmax": 20}
            for c in (0.02 + 0.002 * k for k in range(n))]


def same(a, b):
    assert len(a) == len(b)
    for x, y in zip(a, b):
        np.testing.assert_array_equal(x.v, y.v)
        np.testing.assert_array_equal(x.values, y.values)
        np.testing.assert_array_equal(x.composition, y.composition)


def test_threads_give_the_serial_results():
    todo = systems(50)
    serial = [kx.titrate(s) for s in todo]
    out = [[None] * len(todo) for _ in range(8)]
    start = threading.Barrier(8)

    def work(t):
        start.wait()
        # Each thread in its own order, so that different systems overlap.
        for k in (range(len(todo)) if t % 2 else reversed(range(len(todo)))):
            out[t][k] = kx.titrate(todo[k])

    threads = [threading.Thread(target=work, args=(t,)) for t in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got in out:
        same(got, serial)


@pytest.mark.parametrize("through", ["a file in memory", "the pipe"])
def test_titrate_many_in_processes_keeps_order_and_errors(through, tmp_path, monkeypatch):
    from kemitrax import _batch
    # The partitions' arrays come back through files of a private folder
    # when there is one to make, else through the pool's pipe.
    monkeypatch.setattr(_batch, "_SPILL_BASE", str(tmp_path if through.startswith("a file") else tmp_path / "absent"))
    todo = systems(12)
    todo[5] = {"constituents": [{"name": "A-"}], "PCINI": {"B": 0.1}}
    got = kx.titrate_many(iter(todo), workers=2, partition=5, errors="keep", points=41)
    assert isinstance(got[5], kx.UnknownNameError) and "PCINI" in got[5].args[0]
    good = [k for k in range(12) if k != 5]
    same([got[k] for k in good], [kx.titrate(todo[k], points=41) for k in good])
    got[0].v[:] = -1  # results are the caller's to change
    with pytest.raises(kx.UnknownNameError):
        kx.titrate_many(todo, workers=2, partition=5)
    # Nothing left behind, even by the partitions a refusal left unread.
    assert list(tmp_path.iterdir()) == []


def test_titrate_many_on_a_dask_cluster_equals_serial():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        todo = systems(40)
        got = kx.titrate_many(todo, client=client, partition=7)
    same(got, [kx.titrate(s) for s in todo])


def test_batch_results_are_whole_results():
    """What comes back from the workers (arrays shared by a partition, the
    system as bytes) behaves as a result made here: families, quantities
    computed later from the system, pickling."""
    todo = [dict(s, sweep={"y1": {"quantity": "pH"}, "increments": {"DCTIT": {"HO-": 0.05}}}) for s in systems(5)]
    todo.append({"beaker": [["CH3COOH", 0.1]], "burette": [["NaOH", 0.1]], "V0": 10, "Vmax": 20})
    got = kx.titrate_many(todo, workers=2, partition=2, points=21, runs=2)
    serial = [kx.titrate(s, points=21, runs=2) for s in todo]
    for family, expected in zip(got, serial):
        assert isinstance(family, list) and [r.run_number for r in family] == [1, 2]
        same(family, expected)
        for r, e in zip(family, expected):
            assert r.system.V0 == e.system.V0 and r.system.catalogue_form == e.system.catalogue_form
            np.testing.assert_array_equal(r.amount("CH3COO-"), e.amount("CH3COO-"))
        np.testing.assert_array_equal(family[0].percent("CH3COOH"), expected[0].percent("CH3COOH"))
        again = pickle.loads(pickle.dumps(family[1]))
        same([again], [expected[1]])
        assert again.species == expected[1].species
