#!/usr/bin/python3
"""Kemitrax's Python package beside pyacidobasic (Debian's package) on the
classroom titration: ethanoic acid 0.1 mol/l (10 ml, pKa 4.76) by sodium
hydroxide 0.1 mol/l, pKe 14.

pyacidobasic computes a curve as its main window does (simule): for each pH
of a 0.01 grid from 0 to 14, the volume that balances the charges of the
beaker and of the burette, with its own beaker and burette objects. Its
window is not opened: Qt runs on the offscreen platform, which the widgets
need and nothing else. Kemitrax computes the same curve twice: by the same
closed form on the same pH grid (titrate(ph=...)), and by its solver at the
248 volumes of the program's sweep.

Both are timed warm, in-process, as the best of several repeats, and the
volumes at equal pH compared. Run with Debian's Python after make python:
    build-python/venv/bin/python bench/python_peers.py
"""
import os
import sys
import timeit

import numpy as np

import kemitrax as kx

MODEL = {
    "constituents": [{"name": "CH3COO-", "pKa": [4.76]}],
    "PCINI": {"H+": 0.1, "CH3COO-": 0.1},
    "PCTIT": {"HO-": 0.1},
    "V0": 10, "Vmax": 20,
}
PH_GRID = [0.01 * i for i in range(1401)]


def best(fn, number, repeat=7):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def pyacidobasic_curve():
    """A function computing the curve as pyacidobasic does, or the reason it cannot run here."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    sys.path.insert(0, "/usr/share/pyacidobasic")
    try:
        from PyQt5.QtWidgets import QApplication
        app = QApplication.instance() or QApplication([])
        from pyacidobasic.acidebase import acideBase
        from pyacidobasic.becherlistwidget import BecherListWidget
        from pyacidobasic.burettelistwidget import BuretteListWidget
    except Exception as e:  # not installed, or no Qt platform plugin
        return None, f"{type(e).__name__}: {e}"
    beaker = BecherListWidget(None)
    burette = BuretteListWidget(None)
    # The package's own objects, as its sample file ethanoique.acb holds them.
    beaker.contenu = [acideBase(["CH3CO2H", "CH3CO2-"], 0, "acide éthanoïque", [4.76], 0.1, 0, 10.0)]
    burette.contenu = [acideBase(["Na+", "NaOH"], 1, "hydroxyde de sodium", [17.0], 0.1, 1, 1.0)]

    def curve():
        # The loop of the main window's simule(), without its drawing.
        vs, phs = [], []
        for i in range(1401):
            ph = 0.01 * i
            try:
                v = -beaker.charge(ph) / burette.charge(ph, 1)
            except ZeroDivisionError:
                continue
            if v > 0:
                vs.append(v)
                phs.append(ph)
        return np.array(vs), np.array(phs)

    curve.app = app
    return curve, ""


def main():
    print("Titrage acide éthanoïque 0,1 mol/l (10 ml, pKa 4,76) par NaOH 0,1 mol/l")
    ph_curve = kx.titrate(MODEL, ph=PH_GRID, check=False)
    t_ph = best(lambda: kx.titrate(MODEL, ph=PH_GRID, check=False), 20)
    sweep = kx.titrate(MODEL, points=None)
    volumes = np.linspace(0, 20, 248)
    t_fixed = best(lambda: kx.titrate(MODEL, points=volumes), 20)
    print(f"kemitrax, grille de pH 0,01 ({len(ph_curve.v)} points dans 0..Vmax) : {t_ph * 1e3:8.3f} ms la courbe")
    print(f"kemitrax, 248 volumes fixes (solveur)        : {t_fixed * 1e3:8.3f} ms la courbe, "
          f"{t_fixed / 248 * 1e6:6.2f} µs le point")
    print(f"kemitrax, pas adaptatifs du programme ({len(sweep.v)} points) : "
          f"{best(lambda: kx.titrate(MODEL), 20) * 1e3:8.3f} ms")

    curve, why = pyacidobasic_curve()
    if curve is None:
        print(f"pyacidobasic : non mesuré ({why})")
        return 0
    v_pa, ph_pa = curve()
    t_pa = best(curve, 3, repeat=5)
    print(f"pyacidobasic, grille de pH 0,01 ({len(v_pa)} points v > 0)      : {t_pa * 1e3:8.3f} ms la courbe")
    print(f"  rapport : pyacidobasic / kemitrax (même grille) = {t_pa / t_ph:6.1f}")
    # Exactness: the volume at each pH of both grids, within 0..Vmax.
    inside = v_pa <= 20
    ours = dict(zip(np.round(ph_curve.pH, 6), ph_curve.v))
    pairs = [(ours[p], v) for p, v in zip(np.round(ph_pa[inside], 6), v_pa[inside]) if p in ours]
    if pairs:
        a = np.array(pairs)
        print(f"  écart des volumes à pH égal ({len(a)} pH communs) : max {np.max(np.abs(a[:, 0] - a[:, 1])):.3e} ml")
    # And the solver's pH at pyacidobasic's volumes.
    at = kx.titrate(MODEL, points=v_pa[inside])
    print(f"  écart du pH au volume de pyacidobasic : max {np.max(np.abs(at.pH - ph_pa[inside])):.3e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
