"""Systems and requests for the solver, from Python values or from the
calculator's JSON schema (docs/calculator.md), with its field names in the
messages. The reader checks the shape (types, known fields); the library
checks the chemistry (names, ranges, table sizes) and says which field is
at fault in the same terms.
"""
import json
import math
import numbers
import os

from . import _core
from ._errors import InputError, OutOfRangeError, UnknownNameError

_EXPLICIT_KEYS = {"constituents", "complexes", "precipitates", "PCINI", "PCTIT", "V0", "Vmax", "PKI", "PHTAMPON", "sweep"}
_CATALOGUE_KEYS = {"beaker", "burette", "V0", "Vmax", "PKI", "PHTAMPON", "sweep"}
_CONSTITUENT_KEYS = {"name", "pKa"}
_SWEEP_KEYS = {"y1", "y2", "x", "coefficients", "increments"}
_INCREMENT_KEYS = {"DVO", "DVM", "DCINI", "DCTIT", "DPKA", "DPKD", "DPKS"}
MAX_RUNS = 19

QUANTITY_NAMES = {
    "%": 1, "percent": 1, "pourcentage": 1,
    "pH": 2, "ph": 2,
    "C": 3, "c": 3, "conc": 3, "concentration": 3,
    "-log(c)": 4, "p": 4, "pC": 4,
    "S": 5, "total": 5,
    "-log(S)": 6, "pS": 6,
    "c.l.C": 7, "linear": 7,
    "E": 8, "potential": 8, "potentiel": 8,
    "G": 9, "conductance": 9,
    "v": 10, "volume": 10,
}
_PER_SPECIES = {1, 3, 4, 5, 6}


def _bad(field, text, cls=InputError):
    raise cls(f"{field} : {text}")


def _is_number(v):
    t = type(v)
    if t is float or t is int:  # the usual case, without the slower ABC check
        return True
    return isinstance(v, numbers.Real) and not isinstance(v, bool)


def number(v, field):
    if not _is_number(v):
        _bad(field, "un nombre est attendu")
    v = float(v)
    if not math.isfinite(v):
        _bad(field, "nombre non fini")
    return v


def _integer(v, field):
    if type(v) is not int and (isinstance(v, bool) or not isinstance(v, numbers.Integral)):
        _bad(field, "un entier est attendu")
    v = int(v)
    if not -1000 <= v <= 1000:
        _bad(field, "coefficient hors des tables du modèle", OutOfRangeError)
    return v


def _text(v, field):
    if not isinstance(v, str):
        _bad(field, "un texte est attendu")
    return v


def _list(v, field):
    if not isinstance(v, (list, tuple)):
        _bad(field, "une liste est attendue")
    return v


def _object(v, field):
    if not isinstance(v, dict):
        _bad(field, "un objet est attendu")
    return v


def _only(d, where, keys):
    if keys.issuperset(d):
        return
    for k in d:
        if k not in keys:
            _bad((where + "." if where else "") + str(k), "champ inconnu")


# The readers below take the usual values (a float, a small int, a str key)
# without building the field's name, which only a refusal needs.
_isfinite = math.isfinite


def _num(v, field, *args):
    t = type(v)
    if (t is float and _isfinite(v)) or (t is int and -1e300 < v < 1e300):
        return float(v)
    return number(v, field.format(*args))


def _totals(v, field):
    if type(v) is not dict:
        _object(v, field)
    return [(k if type(k) is str else _text(k, field), _num(x, '{}["{}"]', field, k)) for k, x in v.items()]


def _stoichiometry(v, table, n):
    if type(v) is not dict:
        _object(v, f"{table}[{n}].stoichiometry")
    out = []
    for k, x in v.items():
        if type(k) is not str:
            _text(k, f"{table}[{n}].stoichiometry")
        if type(x) is not int or not -1000 <= x <= 1000:
            x = _integer(x, f'{table}[{n}].stoichiometry["{k}"]')
        out.append((k, x))
    return out


def _common(root):
    """V0, Vmax, PKI and PHTAMPON, checked as the calculator's reader checks them."""
    v0 = number(root["V0"], "V0") if "V0" in root else 10.0
    vmax = number(root["Vmax"], "Vmax") if "Vmax" in root else 10.0
    pki = number(root["PKI"], "PKI") if "PKI" in root else 14.0
    buffer_ph = number(root["PHTAMPON"], "PHTAMPON") if "PHTAMPON" in root else None
    _volumes_and_water(v0, vmax, pki, buffer_ph)
    return v0, vmax, pki, buffer_ph


def _volumes_and_water(v0, vmax, pki, buffer_ph):
    if not v0 > 0:
        _bad("V0", "le volume initial doit être positif", OutOfRangeError)
    if not vmax > 0:
        _bad("Vmax", "le volume maximal doit être positif", OutOfRangeError)
    if not pki > 0:
        _bad("PKI", "valeur invalide", OutOfRangeError)
    if buffer_ph is not None and not 0 < buffer_ph < 14:
        _bad("PHTAMPON", "le pH du tampon doit être entre 0 et 14 (exclus)", OutOfRangeError)


def _products(items, field, count=0):
    """[(name, mol/l)] of a vessel; count: products already in the other one."""
    out = []
    for k, item in enumerate(_list(items, field)):
        f = f"{field}[{k}]"
        if not isinstance(item, (list, tuple)):
            _bad(f, "une liste est attendue")
        if len(item) != 2:
            _bad(f, 'attendu ["produit", concentration]')
        name, c = _text(item[0], f + "[0]"), number(item[1], f + "[1]")
        if not c > 0:
            _bad(f + "[1]", "la concentration doit être positive", OutOfRangeError)
        if count + len(out) >= 6:
            _bad(f, "plus de 6 produits", OutOfRangeError)
        out.append((name, c))
    return out


def _catalogue_products(beaker_items, burette_items):
    beaker = _products(beaker_items, "beaker")
    burette = _products(burette_items, "burette", len(beaker))
    if not beaker and not burette:
        _bad("beaker", "aucun produit", OutOfRangeError)
    return beaker, burette


def read_path_or_dict(system):
    """The JSON object of a system given as a dict, a JSON text or a file path."""
    if isinstance(system, dict):
        return system, "système"
    if isinstance(system, (str, os.PathLike)):
        text = str(system)
        if isinstance(system, str) and text.lstrip().startswith("{"):
            where = "système"
        else:
            where = text
            try:
                with open(text, encoding="utf-8") as f:
                    text = f.read()
            except (OSError, UnicodeDecodeError):
                _bad(where, "fichier illisible")
        try:
            root = json.loads(text)
        except json.JSONDecodeError as e:
            _bad(where, f"JSON mal formé ({e})")
        if not isinstance(root, dict):
            _bad(where, "un objet JSON est attendu")
        return root, where
    _bad("système", "un objet est attendu (dict, texte JSON ou chemin de fichier)")


def from_json(root):
    """(System, the "sweep" object or None) of a system in the calculator's schema."""
    s = _core.read_system(root)
    if s is not None:
        sweep = root.get("sweep")
        if sweep is not None and (type(sweep) is not dict or not _SWEEP_KEYS.issuperset(sweep)):
            _object(sweep, "sweep")
            _only(sweep, "sweep", _SWEEP_KEYS)
        return s, sweep
    return read_json(root)


def read_json(root):
    """from_json in Python: the same System, and the message naming the
    field when the system is refused."""
    cons, tables, pcini, pctit, beaker, burette = [], {}, [], [], [], []
    explicit = "constituents" in root
    if explicit:
        _only(root, "", _EXPLICIT_KEYS)
        for k, c in enumerate(_list(root["constituents"], "constituents")):
            if type(c) is not dict:
                _object(c, f"constituents[{k}]")
            if not _CONSTITUENT_KEYS.issuperset(c):
                _only(c, f"constituents[{k}]", _CONSTITUENT_KEYS)
            name = c.get("name")
            if type(name) is not str:
                if "name" not in c:
                    _bad(f"constituents[{k}].name", "champ manquant")
                _text(name, f"constituents[{k}].name")
            pka = c.get("pKa", ())
            if type(pka) is not list:
                _list(pka, f"constituents[{k}].pKa")
            cons.append((name, [_num(p, "constituents[{}].pKa[{}]", k, j) for j, p in enumerate(pka)]))
        for table, constant in (("complexes", "log_beta"), ("precipitates", "pKs")):
            out = tables[table] = []
            keys = {constant, "stoichiometry"}
            for k, r in enumerate(_list(root.get(table, ()), table)):
                if type(r) is not dict:
                    _object(r, f"{table}[{k}]")
                if not keys.issuperset(r):
                    _only(r, f"{table}[{k}]", keys)
                if len(r) != 2:
                    for key in (constant, "stoichiometry"):
                        if key not in r:
                            _bad(f"{table}[{k}].{key}", "champ manquant")
                out.append((_num(r[constant], "{}[{}].{}", table, k, constant),
                            _stoichiometry(r["stoichiometry"], table, k)))
        if "PCINI" in root:
            pcini = _totals(root["PCINI"], "PCINI")
        if "PCTIT" in root:
            pctit = _totals(root["PCTIT"], "PCTIT")
    else:
        _only(root, "", _CATALOGUE_KEYS)
        v0, vmax, pki, buffer_ph = _common(root)
        beaker, burette = _catalogue_products(root.get("beaker", ()), root.get("burette", ()))
    if explicit:
        v0, vmax, pki, buffer_ph = _common(root)
    s = _core.make_system(not explicit, cons, tables.get("complexes", []), tables.get("precipitates", []),
                          pcini, pctit, beaker, burette, v0, vmax, pki, buffer_ph)
    sweep = root.get("sweep")
    if sweep is not None:
        _object(sweep, "sweep")
        _only(sweep, "sweep", _SWEEP_KEYS)
    return s, sweep


def from_products(beaker, burette, v0, vmax, pki=14.0, buffer_ph=None):
    v0, vmax, pki = number(v0, "V0"), number(vmax, "Vmax"), number(pki, "PKI")
    buffer_ph = None if buffer_ph is None else number(buffer_ph, "PHTAMPON")
    _volumes_and_water(v0, vmax, pki, buffer_ph)
    beaker, burette = _catalogue_products(list(beaker), list(burette))
    return _core.make_system(True, [], [], [], [], [], beaker, burette, v0, vmax, pki, buffer_ph)


def quantity_number(q, field):
    """The program's number 1..10 of a quantity given by number or name."""
    if isinstance(q, numbers.Integral) and not isinstance(q, bool):
        if not 1 <= q <= 10:
            _bad(field, "grandeur de 1 à 10", UnknownNameError)
        return int(q)
    if isinstance(q, str) and q in QUANTITY_NAMES:
        return QUANTITY_NAMES[q]
    _bad(field, "grandeur inconnue (1..10, ou %, pH, C, -log(c), S, -log(S), c.l.C, E, G, v)", UnknownNameError)


def axis_from_json(j, field):
    _object(j, field)
    _only(j, field, {"quantity", "species"})
    if "quantity" not in j:
        _bad(field + ".quantity", "champ manquant")
    q = quantity_number(j["quantity"], field + ".quantity")
    species = [_text(x, f"{field}.species[{k}]") for k, x in enumerate(_list(j.get("species", []), field + ".species"))]
    return q, species


def coefficients_from_json(j):
    _object(j, "coefficients")
    constant = 0.0
    species = []
    for k, v in j.items():
        if k == "constant":
            constant = number(v, "coefficients.constant")
        else:
            species.append((k, number(v, f'coefficients["{k}"]')))
    return constant, species


def apply_increments(request, j):
    _object(j, "increments")
    _only(j, "increments", _INCREMENT_KEYS)
    kw = {}
    if "DVO" in j:
        kw["V0"] = number(j["DVO"], "increments.DVO")
    if "DVM" in j:
        kw["Vmax"] = number(j["DVM"], "increments.DVM")
    if "DCINI" in j:
        kw["beaker"] = _totals(j["DCINI"], "increments.DCINI")
    if "DCTIT" in j:
        kw["burette"] = _totals(j["DCTIT"], "increments.DCTIT")
    if "DPKA" in j:
        d = _object(j["DPKA"], "increments.DPKA")
        kw["pka"] = [(k, [number(x, f'increments.DPKA["{k}"][{n}]') for n, x in enumerate(_list(v, f'increments.DPKA["{k}"]'))])
                     for k, v in d.items()]
    if "DPKD" in j:
        kw["log_beta"] = [number(x, f"increments.DPKD[{n}]") for n, x in enumerate(_list(j["DPKD"], "increments.DPKD"))]
    if "DPKS" in j:
        kw["pks"] = [number(x, f"increments.DPKS[{n}]") for n, x in enumerate(_list(j["DPKS"], "increments.DPKS"))]
    request.set_increments(**kw)
