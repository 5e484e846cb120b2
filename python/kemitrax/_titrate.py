"""titrate(): a titration computed by the library, its points as numpy arrays."""
import base64
import html
import io
import numbers

import numpy as np

from . import _core, _names, _system
from ._catalogue import core_catalogue
from ._errors import ConvergenceError, InputError, UnknownNameError, classify

__all__ = ["titrate", "Result", "Curve", "equivalence_points"]

_QUANTITY_TITLES = {1: "%", 2: "pH", 3: "C (mol/l)", 4: "-log(c)", 5: "S (mol/l)", 6: "-log(S)",
                    7: "c.l.C", 8: "E (V)", 9: "G", 10: "v (ml)"}
_COEFFICIENT_QUANTITIES = {7, 8, 9}


def _raise(e):
    message = str(e)
    raise classify(message)(message) from None


def _call(fn, *args):
    try:
        return fn(*args)
    except _core.ComputeError as e:
        _raise(e)


class Curve:
    """One curve of a result: its name as the calculator's CSV names it."""
    __slots__ = ("name", "quantity", "species", "right")

    def __init__(self, name, quantity, species, right):
        self.name, self.quantity, self.species, self.right = name, quantity, species, right

    def __repr__(self):
        return f"Curve({self.name!r}{', droite' if self.right else ''})"

    def __reduce__(self):
        return Curve, (self.name, self.quantity, self.species, self.right)


# --- What to compute --------------------------------------------------------------

def _parse_quantity(item, field):
    """(quantity number, species names, coefficients or None) of one entry of
    `quantities`: "pH", "G", ("%", "CH3COOH", "CH3COO-"), ("C", ["NH3"]),
    ("E", {"constant": 0.8, "Ag+": 0.059})."""
    if isinstance(item, (str, numbers.Integral)):
        return _system.quantity_number(item, field), [], None
    if isinstance(item, (tuple, list)) and item:
        q = _system.quantity_number(item[0], field + "[0]")
        rest = list(item[1:])
        coefficients = None
        if len(rest) == 1 and isinstance(rest[0], dict):
            coefficients = _system.coefficients_from_json(rest[0])
            return q, [name for name, _ in coefficients[1]], coefficients
        if len(rest) == 1 and isinstance(rest[0], (list, tuple)):
            rest = list(rest[0])
        species = []
        for k, s in enumerate(rest):
            if not isinstance(s, str):
                raise InputError(f"{field}[{k + 1}] : un nom est attendu")
            species.append(s)
        return q, species, None
    raise InputError(f"{field} : une grandeur est attendue (\"pH\", (\"%\", \"espèce\"), ...)")


class _Asked:
    """What a result was asked with, kept as plain values (picklable)."""
    __slots__ = ("axes", "x", "coefficients", "increments", "runs", "points", "ph")

    def __init__(self, axes, x, coefficients, increments, runs, points, ph):
        self.axes, self.x, self.coefficients = axes, x, coefficients
        self.increments, self.runs, self.points, self.ph = increments, runs, points, ph

    def __reduce__(self):
        return _Asked, (self.axes, self.x, self.coefficients, self.increments, self.runs, self.points, self.ph)


def _new_request(asked_for, kind):
    r = _core.Request()
    r.composition = True
    (q1, s1), *more = asked_for.axes
    r.y1 = _core.Axis(_core.Quantity(q1), s1)
    if more:
        q2, s2 = more[0]
        r.y2 = _core.Axis(_core.Quantity(q2), s2)
    if asked_for.x is not None:
        r.x = _core.Axis(_core.Quantity(asked_for.x[0]), asked_for.x[1])
    if asked_for.coefficients is not None:
        r.constant, r.coefficients = asked_for.coefficients
    if asked_for.increments:
        r.set_increments(**asked_for.increments)
    r.runs = asked_for.runs
    if kind == "ph":
        r.ph_list(asked_for.ph)
    elif kind == "fixed":
        r.fixed([])
    return r


# The default curve, pH alone, and its key among the requests.
_PH_AXES = [(2, [])]
_PH_ONLY = ((2, ()),)

# Requests of the plain kinds, made once: compute() takes only copies of
# them, with the volumes given apart.
_requests = {}


def _call_compute(system, asked_for, catalogue, volumes=None):
    """The library's runs for what was asked; volumes (an array) replace those asked."""
    if volumes is None:
        volumes = asked_for.points
    kind = "ph" if asked_for.ph is not None and volumes is None else ("fixed" if volumes is not None else "adaptive")
    if kind == "ph" or asked_for.coefficients is not None or asked_for.increments or asked_for.x is not None:
        request = _new_request(asked_for, kind)
    else:
        key = (_PH_ONLY if asked_for.axes is _PH_AXES else tuple((q, tuple(sp)) for q, sp in asked_for.axes), asked_for.runs, kind)
        request = _requests.get(key)
        if request is None:
            request = _requests.setdefault(key, _new_request(asked_for, kind))
    try:
        return _core.compute(system, request, catalogue, volumes)
    except _core.ComputeError as e:
        _raise(e)


def _species_resolver(system, catalogue):
    names = []

    def resolve(name, field):
        if not names:
            names.extend(_call(_core.species, system, catalogue))
        try:
            return names[_names.resolve(name, names)]
        except UnknownNameError as e:
            raise UnknownNameError(f"{field} : {e.args[0]}", f"{field}: {e.args[1]}") from None

    return resolve


# --- The result ---------------------------------------------------------------------

class Result:
    """One titration: the added volumes .v (ml) and one array per quantity.

    Asked quantities are the curves (.curves, .values); the composition of
    every point is always there, so .conc(), .p() and .amount() work for any
    species. Other quantities (.percent, .total, .conductance) are computed
    on first use at the same volumes.
    """

    def __init__(self, run, system, asked_for, catalogue, run_number=1, species=None):
        self.v = run["v"]
        self.x = run["x"]
        self.x_name = run["x_name"]
        self.values = run["values"]
        self.converged = run["converged"]
        self.method = run["method"]
        self.iterations = run["iterations"]
        self.precipitates = run["precipitates"]
        self._composition = run["composition"]
        self.curves = [Curve(*c) for c in run["curves"]]
        self._system = system
        self._system_state = None
        self.run_number = run_number
        self._asked_for = asked_for
        self._species = species
        self._extra = {}

    @property
    def system(self):
        """The system titrated (the library's System)."""
        if self._system is None:
            # A result of a batch: the system came as bytes, rebuilt on first use.
            self._system = _core.unpack_system(self._system_state)
        return self._system

    # pickling: the library's catalogue is not sent, it is found again
    def __getstate__(self):
        d = {k: getattr(self, k) for k in ("v", "x", "x_name", "values", "converged", "method", "iterations",
                                           "precipitates", "_composition", "curves", "run_number")}
        d["_system_state"] = self._system_state if self._system is None else _core.pack_system(self._system)
        d["_asked_for"], d["_species"], d["_extra"] = self._asked_for, self._species, self._extra
        return d

    def __setstate__(self, d):
        for k, v in d.items():
            setattr(self, k, v)
        self._system = None

    def __len__(self):
        return len(self.v)

    @property
    def composition(self):
        """The concentrations (mol/l) of every dissolved species at every
        point, in the order of .dissolved; NaN where a point did not converge."""
        if self._composition.shape[1] == 0 and len(self.v) and self.run_number == 1:
            # The adaptive steps may come without it: the same volumes again,
            # as fixed volumes, give it.
            n = len(self.species) - self.precipitates.shape[1]
            full = np.full((len(self.v), n), np.nan)
            ok = self.converged
            if ok.any():
                asked_for = _Asked([(2, [])], None, None, None, 1, None, None)
                full[ok] = _call_compute(self.system, asked_for, self._cat(), self.v[ok])[0]["composition"]
            self._composition = full
        return self._composition

    @property
    def species(self):
        """Names of the species, in the order of the composition's columns,
        then the precipitates."""
        if self._species is None:
            self._species = _call(_core.species, self.system, self._cat())
        return self._species

    @property
    def dissolved(self):
        return self.species[: len(self.species) - self.precipitates.shape[1]]

    @property
    def precipitate_names(self):
        return self.species[len(self.species) - self.precipitates.shape[1]:]

    def _cat(self):
        return core_catalogue() if self.system.catalogue_form else None

    def curve(self, name):
        """The values of a curve, by its name ("pH", "-log(c) Cu2+")."""
        for k, c in enumerate(self.curves):
            if c.name == name:
                return self.values[:, k]
        raise UnknownNameError(f'courbe inconnue "{name}" (courbes : {", ".join(c.name for c in self.curves)})',
                               f'unknown curve "{name}"')

    def _find(self, quantity, species=""):
        for k, c in enumerate(self.curves):
            if c.quantity == quantity and c.species == species:
                return self.values[:, k]
        return None

    def _computed(self, quantity, species=""):
        got = self._find(quantity, species)
        if got is not None:
            return got
        key = (quantity, species)
        if key not in self._extra:
            if self.run_number != 1:
                raise InputError(
                    f"{_QUANTITY_TITLES[quantity]} {species} : demandez cette grandeur dans quantities pour une famille de courbes",
                    f"{_QUANTITY_TITLES[quantity]} {species}: ask for this quantity in quantities for a family of curves")
            asked = [species] if species else []
            if quantity == 1:
                # The program draws the forms of a constituent only with its base form.
                bases = self.dissolved[1:self.dissolved.index("HO-")]
                asked = bases + [s for s in asked if s not in bases]
            asked_for = _Asked([(quantity, asked)], None, self._asked_for.coefficients, None, 1, None, None)
            values = np.full(len(self.v), np.nan)
            ok = self.converged
            if ok.any():
                run = _call_compute(self.system, asked_for, self._cat(), self.v[ok])[0]
                column = [k for k, (_, _, sp, _) in enumerate(run["curves"]) if sp == species or not species]
                if column:
                    values[ok] = run["values"][:, column[0]]
            self._extra[key] = values
        return self._extra[key]

    def _index(self, name):
        names = self.dissolved
        if name in self.precipitate_names:
            raise InputError(f'"{name}" est un précipité : sa présence est dans .precipitates',
                             f'"{name}" is a precipitate: its presence is in .precipitates')
        return _names.resolve(name, names)

    @property
    def pH(self):
        got = self._find(2)
        if got is not None:
            return got
        with np.errstate(divide="ignore", invalid="ignore"):
            return -np.log10(self.composition[:, 0])

    def conc(self, species):
        """Concentration of a dissolved species, mol/l."""
        return self.composition[:, self._index(species)]

    def p(self, species):
        """-log10 of the concentration of a species."""
        with np.errstate(divide="ignore", invalid="ignore"):
            return -np.log10(self.conc(species))

    def amount(self, species):
        """Amount of a dissolved species in the beaker, mol: c (V0 + v)."""
        return self.conc(species) * (self.system.V0 + self.v) / 1000.0

    def _program_name(self, species):
        return self.species[_names.resolve(species, self.species)]

    def percent(self, species):
        """Share of its constituent in the given form, in % (the program's
        "%" curves hold the fraction, 0 to 1)."""
        return 100.0 * self._computed(1, self._program_name(species))

    def total(self, constituent):
        """Total dissolved of a constituent (S), mol/l."""
        return self._computed(5, self._program_name(constituent))

    @property
    def conductance(self):
        """The conductance quantity G of the program: G (v + V0) / (20 V0)."""
        return self._computed(9)

    @property
    def potential(self):
        """E, V: needs its coefficients, asked as ("E", {"constant": ..., species: ...})."""
        got = self._find(8)
        if got is None:
            raise InputError("E : demandez le potentiel avec ses coefficients, quantities=(\"pH\", (\"E\", {\"constant\": E0, espèce: coefficient}))",
                             "E: ask for the potential with its coefficients in quantities")
        return got

    def present(self, precipitate):
        """Where a precipitate is present, one boolean a point."""
        names = self.precipitate_names
        return self.precipitates[:, _names.resolve(precipitate, names, "précipité")]

    # --- Outputs ---------------------------------------------------------------------

    def to_pandas(self, composition=False):
        import pandas as pd
        cols = {"v (ml)": self.v}
        if self.x_name and self._asked_for.x is not None:
            cols[self.x_name] = self.x
        for k, c in enumerate(self.curves):
            cols[c.name] = self.values[:, k]
        if composition:
            for k, name in enumerate(self.dissolved):
                cols[f"[{name}]"] = self.composition[:, k]
        for k, name in enumerate(self.precipitate_names):
            cols[name] = self.precipitates[:, k]
        cols["convergé"] = self.converged
        return pd.DataFrame(cols)

    def plot(self, ax=None, **kwargs):
        from ._plot import plot
        return plot(self, ax=ax, **kwargs)

    def equivalence_points(self, curve=None):
        return equivalence_points(self, curve)

    def _title(self):
        s = self.system
        if s.catalogue_form:
            def fmt(items):
                return " + ".join(f"{n} {c:g} mol/l" for n, c in items) or "—"
            return f"Bécher : {fmt(s.beaker_products)} ({s.V0:g} ml) ; burette : {fmt(s.burette_products)}"
        names = ", ".join(c.name for c in s.constituents)
        return f"Modèle explicite ({names}), V0 = {s.V0:g} ml"

    def _repr_png_(self):
        try:
            from matplotlib.figure import Figure
        except ImportError:
            return None
        fig = Figure(figsize=(7, 4.5))
        self.plot(ax=fig.add_subplot())
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=90, bbox_inches="tight")
        return buf.getvalue()

    def _repr_html_(self):
        eq = ", ".join(f"{v:.2f}" for v in self.equivalence_points()) if len(self.v) > 12 else ""
        rows = [("points", str(len(self.v))), ("courbes", ", ".join(c.name for c in self.curves))]
        if eq:
            rows.append(("équivalence (dérivée)", f"v = {eq} ml"))
        if not self.converged.all():
            rows.append(("sans convergence", str(int((~self.converged).sum()))))
        table = "".join(f"<tr><th style='text-align:left'>{html.escape(k)}</th><td>{html.escape(v)}</td></tr>" for k, v in rows)
        png = self._repr_png_()
        img = f"<img src='data:image/png;base64,{base64.b64encode(png).decode()}'/>" if png else ""
        return f"<div><p>{html.escape(self._title())}</p><table>{table}</table>{img}</div>"

    def __repr__(self):
        return f"<Result {len(self.v)} points, {', '.join(c.name for c in self.curves)}>"


# --- titrate ------------------------------------------------------------------------

def titrate(system=None, *, beaker=None, v0=10.0, burette=None, vmax=20.0, points=None, ph=None,
            quantities=None, pki=14.0, buffer_ph=None, runs=1, check=True):
    """The titration of a system.

    Either catalogue products, `beaker=[("CH3COOH", 0.1)], burette=[("NaOH",
    0.1)]` with the volumes `v0` and `vmax` in ml, or `system`: a dict, a
    JSON text or a path in the calculator's schema (explicit model or
    catalogue products, with its "sweep" choice of curves).

    points: None for the program's adaptive steps, an int for that many
    equal steps from 0 to Vmax, or a sequence of volumes (ml).
    ph: a sequence of pH instead (acid-base only, no buffer).
    quantities: the curves, at most two quantities as the program draws them
    ("pH", "G", ("%", "CH3COOH"), ("-log(c)", "Cu2+"), ("E", {...})); the
    adaptive steps follow them. Default: the sweep's, else ("pH",).
    runs > 1 gives a family (a list of results) with the sweep's increments.
    check: a point that did not converge raises ConvergenceError (its
    .result has NaN there); False keeps them as NaN.
    """
    sweep = None
    if system is not None:
        if beaker is not None or burette is not None:
            raise InputError("beaker : donnez soit un système, soit les produits du bécher et de la burette")
        root, _ = _system.read_path_or_dict(system)
        sys_obj, sweep = _system.from_json(root)
    else:
        sys_obj = _system.from_products(beaker or [], burette or [], v0, vmax, pki, buffer_ph)
    cat = core_catalogue() if sys_obj.catalogue_form else None
    resolve = None

    def names(species, field):
        nonlocal resolve
        if resolve is None:
            resolve = _species_resolver(sys_obj, cat)
        return [resolve(s, f"{field}[{k}]") for k, s in enumerate(species)]

    axes, x, coefficients, increments = [], None, None, None
    if (quantities is None and sweep is None) or quantities == ("pH",):
        axes = _PH_AXES
    elif quantities is None:
        if "y1" not in sweep:
            raise InputError("sweep.y1 : champ manquant")
        for key in ("y1", "y2"):
            if key in sweep:
                q, sp = _system.axis_from_json(sweep[key], f"sweep.{key}")
                axes.append((q, sp))
        if "x" in sweep:
            x = _system.axis_from_json(sweep["x"], "sweep.x")
        if "coefficients" in sweep:
            coefficients = _system.coefficients_from_json(sweep["coefficients"])
        if "increments" in sweep:
            holder = _Increments()
            _system.apply_increments(holder, sweep["increments"])
            increments = holder.kw
    else:
        if quantities is None:
            quantities = ("pH",)
        if isinstance(quantities, (str, numbers.Integral)):
            quantities = (quantities,)
        quantities = list(quantities)
        if not 1 <= len(quantities) <= 2:
            raise InputError("quantities : une ou deux grandeurs (ordonnées gauche et droite)",
                             "quantities: one or two quantities (left and right ordinates)")
        for k, item in enumerate(quantities):
            q, sp, co = _parse_quantity(item, f"quantities[{k}]")
            if sp and q in (1, 3, 4, 5, 6):
                sp = names(sp, f"quantities[{k}]")
            if co is not None:
                co = (co[0], list(zip(names([n for n, _ in co[1]], f"quantities[{k}]"), [c for _, c in co[1]])))
                coefficients = co
                sp = [n for n, _ in co[1]]
            axes.append((q, sp))
    if sweep is not None and sweep.get("increments") is not None and increments is None:
        holder = _Increments()
        _system.apply_increments(holder, sweep["increments"])
        increments = holder.kw
    if type(runs) is not int or not 1 <= runs <= _system.MAX_RUNS:
        raise InputError(f"runs : de 1 à {_system.MAX_RUNS} courbes")

    volumes = None
    if points is not None:
        if isinstance(points, (int, np.integer)) and not isinstance(points, bool):
            if points < 2:
                raise InputError("points : au moins 2 points", "points: at least 2 points")
            volumes = np.linspace(0.0, sys_obj.Vmax, int(points))
        else:
            try:
                volumes = np.asarray(points, dtype=float).ravel()
            except (TypeError, ValueError):
                raise InputError("points : un nombre de points ou une liste de volumes est attendu",
                                 "points: a number of points or a list of volumes is expected") from None
    ph_values = None if ph is None else np.array(ph, dtype=float).ravel().tolist()
    asked_for = _Asked(axes, x, coefficients, increments, int(runs), volumes, ph_values)

    out = _call_compute(sys_obj, asked_for, cat)
    results = [Result(run, sys_obj, asked_for, cat, r + 1) for r, run in enumerate(out)]
    if check:
        for res, run in zip(results, out):
            if run["failed"]:
                bad = res.v[~res.converged]
                listed = ", ".join(f"{v:g}" for v in bad[:5]) + (" ..." if len(bad) > 5 else "")
                raise ConvergenceError(f"pas de convergence à v = {listed} ml ({len(bad)} point(s))",
                                       f"no convergence at v = {listed} ml ({len(bad)} point(s))",
                                       result=res if len(results) == 1 else results)
    return results if runs > 1 else results[0]


class _Increments:
    """Collects set_increments' arguments as plain values."""

    def set_increments(self, **kw):
        self.kw = kw


# --- Equivalence points ---------------------------------------------------------------

def equivalence_points(result, curve=None):
    """Abscissas where the derivative of a curve has a marked extremum, as
    the program's derivative tool labels them: a strict extremum against
    the points one and two steps away, at least a fifth of the derivative's
    range, never within the first ten or the last four points, and ten
    points at least between two of them.

    curve: a curve name or an index; by default the first curve (pH).
    """
    if curve is None:
        y = result.values[:, 0] if result.values.shape[1] else result.pH
    elif isinstance(curve, str):
        y = result.curve(curve)
    else:
        y = result.values[:, curve]
    xs = result.x
    n = len(y)
    # Rows as the curve store numbers them: point i is row i + 3.
    Y = np.zeros(n + 6)
    X = np.zeros(n + 6)
    Y[3:n + 3] = np.where(np.isfinite(y), y, 0.0)
    X[3:n + 3] = xs
    D = np.zeros(n + 6)
    for k in range(4, n + 2):
        if Y[k - 1] != 0 and Y[k] != 0 and Y[k + 1] != 0:
            dx1, dx0 = X[k + 1] - X[k], X[k] - X[k - 1]
            if dx1 != 0 and dx0 != 0:
                D[k] = ((Y[k + 1] - Y[k]) / dx1 + (Y[k] - Y[k - 1]) / dx0) / 2
    dmax, dmin = max(0.0, D.max()), min(0.0, D.min())
    if dmax - dmin == 0:
        return np.array([])
    dmax = dmax * 1.1 if dmax > 0 else dmax * 0.9
    dmin = dmin * 0.9 if dmin > 0 else dmin * 1.1
    found = []
    k = 10
    while True:
        k += 1
        if k + 2 < len(D) and D[k - 1] != 0 and D[k] != 0 and D[k + 1] != 0:
            near = (D[k - 1] > D[k] < D[k + 1]) or (D[k - 1] < D[k] > D[k + 1])
            far = (D[k - 2] > D[k] < D[k + 2]) or (D[k - 2] < D[k] > D[k + 2])
            if near and far:
                if abs(D[k]) >= (dmax - dmin) / 5:
                    found.append(X[k])
                k += 10
        if k > n - 5:
            break
    return np.array(found)
