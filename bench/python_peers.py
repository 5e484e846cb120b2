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
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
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
VOLUMES = [20 * k / 247 for k in range(248)]
# The three titrations of the comparison, by catalogue products.
THREE = {
    "acide éthanoïque par NaOH": {"beaker": [["CH3COOH", 0.1]], "burette": [["NaOH", 0.1]], "V0": 10, "Vmax": 20},
    "Cu2+ par NH3": {"beaker": [["Cu2+", 0.01]], "burette": [["NH3", 0.1]], "V0": 10, "Vmax": 20},
    "Ag+ par Cl-": {"beaker": [["Ag+", 0.01]], "burette": [["NaCl", 0.01]], "V0": 10, "Vmax": 20},
}
# Per-point costs measured outside the project on the same three titrations
# (248 volumes, warm, in-process), for the side-by-side table.
PEERS_MS_A_POINT = {
    "pHcalc (acide-base seulement)": (0.8, 0.96),
    "ChemPy (solveur construit une fois)": (0.5, 3.7),
    "phreeqpython (PHREEQC)": (0.040, 0.114),
}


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


def calculator():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for path in (os.environ.get("KX_CALC", ""), os.path.join(top, "build", "kemitrax-calc"),
                 os.path.join(top, "build-test", "kemitrax-calc")):
        if path and os.access(path, os.X_OK):
            return path
    return None


def against_calculator(name, system, calc):
    """Largest relative difference between the package's composition and the
    calculator's CSV (10 significant digits) at the same 248 volumes."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(system, f)
    try:
        out = subprocess.run([calc, f.name, "--v", f"0:20:{20 / 247!r}"], capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    rows = list(csv.reader(io.StringIO(out.stdout)))
    table = np.array([[float(x) for x in row] for row in rows[1:]])
    r = kx.titrate(system, points=table[:, 0])
    ncomp = r.dissolved.index("HO-")  # H+ and the base forms: the calculator gives their log10
    with np.errstate(divide="ignore"):
        mine = np.column_stack([r.v, r.pH, np.log10(r.composition[:, :ncomp]), r.composition[:, ncomp:]])
    theirs = table[:, :mine.shape[1]]
    finite = np.isfinite(theirs) & np.isfinite(mine) & (theirs != 0)
    rel = np.max(np.abs(mine[finite] - theirs[finite]) / np.abs(theirs[finite]))
    solids = np.array_equal(table[:, mine.shape[1]:] == 1, r.precipitates)
    print(f"  {name:28s} : {len(r.v)} lignes, écart relatif max {rel:.1e} (10 chiffres imprimés), "
          f"précipités {'identiques' if solids else 'DIFFÉRENTS'}")


def main():
    print("Les trois titrages, 248 volumes fixes, à chaud, dans le processus")
    for name, system in THREE.items():
        t = best(lambda: kx.titrate(system, points=VOLUMES), 20)
        print(f"  {name:28s} : {t * 1e3:7.3f} ms la courbe, {t / 248 * 1e6:7.2f} µs le point")
    for peer, (lo, hi) in PEERS_MS_A_POINT.items():
        print(f"  {peer:36s} : {lo * 1e3:.0f}-{hi * 1e3:.0f} µs le point (mesuré hors du projet)")
    calc = calculator()
    if calc:
        print(f"Contre le calculateur ({calc})")
        for name, system in THREE.items():
            against_calculator(name, system, calc)
    else:
        print("Calculateur absent (make build) : comparaison non faite")
    print()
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
