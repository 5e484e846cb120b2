#!/usr/bin/python3
"""The Python package's own cost and its batches.

1. A 248-point titration of copper(II) by ammonia (explicit model, fixed
   volumes): kx.titrate() against the binding's compute() alone with the
   same System and Request made once, so the difference is what the
   package adds (reading the dict, the request, the result object); and
   the library's computation alone (its points dropped), so the difference
   with compute() is what the binding adds (the points into numpy).
2. titrate_many: N systems of 248 volumes in a pool of W processes, and the
   time 10^5 of them would take at that rate (N = 100000 times them all:
   some 3 GB of results).

    build-python/venv/bin/python bench/python_overhead.py [N] [W]

Both bench titrations of copper(II) by ammonia are timed: the one with its
hydroxide, and the calculator's (bench/inputs/copper_ammonia.json).
"""
import json
import os
import sys
import time
import timeit

import numpy as np

import kemitrax as kx
from kemitrax import _core, _system, _titrate

COPPER_AMMONIA = {
    "constituents": [{"name": "NH3", "pKa": [9.24]}, {"name": "Cu2+"}],
    "complexes": [
        {"log_beta": 4.01, "stoichiometry": {"Cu2+": 1, "NH3": 1}},
        {"log_beta": 7.45, "stoichiometry": {"Cu2+": 1, "NH3": 2}},
        {"log_beta": 10.27, "stoichiometry": {"Cu2+": 1, "NH3": 3}},
        {"log_beta": 12.35, "stoichiometry": {"Cu2+": 1, "NH3": 4}},
        {"log_beta": 6.5, "stoichiometry": {"Cu2+": 1, "HO-": 1}},
    ],
    "precipitates": [{"pKs": 19.3, "stoichiometry": {"Cu2+": 1, "HO-": 2}}],
    "PCINI": {"Cu2+": 0.01},
    "PCTIT": {"NH3": 0.1},
    "V0": 10, "Vmax": 20,
}
VOLUMES = np.linspace(0, 20, 248)


def best(fn, number=200, repeat=7):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


# The calculator's bench titration (eight complexes, no solid), as bench/calc_timing.sh runs it.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "inputs", "copper_ammonia.json")) as f:
    CALC_COPPER_AMMONIA = json.load(f)


def one_call(title, titration):
    system, _ = _system.from_json(titration)
    asked_for = _titrate._Asked([(2, [])], None, None, None, 1, VOLUMES.tolist(), None)
    request = _titrate._new_request(asked_for, "fixed")
    timer = getattr(_core, "core_seconds", None)  # absent from older modules
    library = min(timer(system, request, None, VOLUMES, 200) for _ in range(7)) / 200 if timer else None
    core = best(lambda: _core.compute(system, request, None, VOLUMES))
    full = best(lambda: kx.titrate(titration, points=VOLUMES))
    print(title)
    if library is not None:
        print(f"  la bibliothèque seule    : {library * 1e6:9.1f} µs  ({library / 248 * 1e6:.2f} µs le point)")
    print(f"  compute() du module seul : {core * 1e6:9.1f} µs  ({core / 248 * 1e6:.2f} µs le point)")
    print(f"  kx.titrate()             : {full * 1e6:9.1f} µs  ({full / 248 * 1e6:.2f} µs le point)")
    if library is not None:
        print(f"  surcoût du module        : {(core - library) * 1e6:9.1f} µs l'appel (les points en tableaux)")
    print(f"  surcoût du paquet        : {(full - core) * 1e6:9.1f} µs l'appel (au-dessus de compute())")
    if library is not None:
        print(f"  surcoût en tout          : {(full - library) * 1e6:9.1f} µs l'appel")


def main(n_systems=2000, workers=None):
    workers = workers or os.cpu_count()
    one_call("Cuivre(II) par l'ammoniac et son hydroxyde, 248 volumes fixes", COPPER_AMMONIA)
    one_call("Cuivre(II) par l'ammoniac, bench/inputs/copper_ammonia.json, 248 volumes fixes", CALC_COPPER_AMMONIA)

    systems = [dict(COPPER_AMMONIA, PCINI={"Cu2+": 0.005 + 1e-5 * k}) for k in range(n_systems)]
    # One process: the work a system costs a core, whatever else the machine runs.
    alone = systems[:2000]
    t0 = time.perf_counter()
    kx.titrate_many(alone, workers=1, points=VOLUMES)
    one = (time.perf_counter() - t0) / len(alone)
    print(f"titrate_many dans le processus : {one * 1e6:.0f} µs le système ; "
          f"10^5 systèmes sur 8 processus : {one * 1e5 / 8:.1f} s de calcul, plus les échanges")
    kx.titrate_many(systems[: 4 * workers], workers=workers, points=VOLUMES)  # pool start-up once
    t0 = time.perf_counter()
    results = kx.titrate_many(systems, workers=workers, points=VOLUMES)
    dt = time.perf_counter() - t0
    assert len(results) == n_systems
    print(f"titrate_many, {n_systems} systèmes de 248 points, {workers} processus : {dt:.2f} s "
          f"({dt / n_systems * 1e6:.0f} µs le système) ; 10^5 systèmes : {dt / n_systems * 1e5:.1f} s "
          f"sur {workers} cœurs, {dt / n_systems * 1e5 * workers / 8:.1f} s à ce rythme sur 8")
    return 0


if __name__ == "__main__":
    args = [int(a) for a in sys.argv[1:3]]
    sys.exit(main(*args))
