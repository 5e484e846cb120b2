"""Kemitrax: titrations in aqueous solution (acids and bases, complexes,
precipitates) computed by the program's equilibrium solver.

    import kemitrax as kx
    r = kx.titrate(beaker=[("CH3COOH", 0.1)], v0=10, burette=[("NaOH", 0.1)], vmax=20)
    r.v, r.pH, r.amount("CH3COO-"), r.plot()

Messages are French; every refusal is a kemitrax.Error whose args[1] is
its English rendering.
"""
from ._errors import ConvergenceError, Error, InputError, OutOfRangeError, UnknownNameError
from ._catalogue import Catalogue, Constant, Product, catalogue
from ._titrate import Curve, Result, equivalence_points, titrate
from ._batch import titrate_many

__version__ = "0.1.0"

__all__ = [
    "catalogue", "titrate", "titrate_many", "equivalence_points",
    "Result", "Curve", "Catalogue", "Product", "Constant",
    "Error", "InputError", "UnknownNameError", "OutOfRangeError", "ConvergenceError",
]
