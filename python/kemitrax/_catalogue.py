"""The catalogue of products, as the definition screen offers them.

The databases the solver reads (fic1.fic, pka.fic, pks.fic) are built from
the human-readable sources shipped beside them (catalogue.csv, acidbase.csv,
pairs.csv), which carry each constant's literature source; the products'
kinds, constants and sources are read from those.
"""
import csv
import html
import re
import threading
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

from . import _core
from ._errors import Error, UnknownNameError

DATA_DIR = Path(__file__).absolute().parent / "data"

KINDS_FR = {
    "strong_acid": "acide fort",
    "strong_base": "base forte",
    "acidbase": "acide-base",
    "plain": "cation",
}


@dataclass(frozen=True)
class Constant:
    """One constant of the databases: what it is, its value, where it comes from."""
    kind: str          # "pKa", "log_beta" or "pKs"
    value: float
    species: str       # what it is the constant of ("(H+)CH3COO-", "Cu2+ + 4 NH3", "1 Ag+ : 1 Cl-")
    source: str

    def __repr__(self):
        return f"{self.kind} {self.value:g} ({self.species})"


@dataclass(frozen=True)
class Product:
    number: int        # catalogue number, as saved systems refer to it
    name: str          # as the program writes it
    kind: str          # strong_acid, strong_base, acidbase, plain
    system: str = ""   # full name of its acid-base system ("acide éthanoïque")
    base: str = ""     # base form of that system, the constituent's name
    protons: int = 0   # protons carried above the base form
    ligand: str = ""   # ligand it provides to complexes and precipitates
    cation: str = ""   # cation it provides
    constants: tuple = field(default_factory=tuple)

    @property
    def kind_fr(self):
        return KINDS_FR.get(self.kind, self.kind)

    @property
    def pka(self):
        return [c.value for c in self.constants if c.kind == "pKa"]

    def __repr__(self):
        extra = f", {self.system}" if self.system else ""
        return f"<Product {self.number} {self.name} ({self.kind_fr}{extra})>"


def _rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        for number, row in enumerate(csv.reader(f), 1):
            if row and not row[0].startswith("#") and any(c.strip() for c in row):
                yield number, [c.strip() for c in row]


def _number(text):
    return float(text) if text else None


def _load():
    systems = {}
    for _, row in _rows(DATA_DIR / "acidbase.csv"):
        cls, name, base, *pks = row[:7]
        source = row[7] if len(row) > 7 else ""
        values = [float(p) for p in pks if p]
        systems[base] = (name, values, source)
    complexes, solids = {}, {}
    for _, row in _rows(DATA_DIR / "pairs.csv"):
        if row[0] == "logb":
            _, ligand, cation, n, value, source = row[:6]
            c = Constant("log_beta", float(value), f"{cation} + {n} {ligand}", source)
            complexes.setdefault(ligand, []).append(c)
            complexes.setdefault(cation, []).append(c)
        elif row[0] == "pKs":
            _, ligand, cation, ratio, value, source = row[:6]
            l, m = ratio.split(":")
            c = Constant("pKs", float(value), f"{m} {cation} : {l} {ligand}", source)
            solids.setdefault(ligand, []).append(c)
            solids.setdefault(cation, []).append(c)
    products = []
    for _, row in _rows(DATA_DIR / "catalogue.csv"):
        row = row + [""] * (9 - len(row))
        _, _, number, name, kind, base, protons, ligand, cation = row[:9]
        constants = []
        system = ""
        if base in systems:
            system, values, source = systems[base]
            # pKa1 is that of the most protonated form: with n pKa, form
            # (H+)kL loses its proton with pKa(n-k+1).
            n = len(values)
            for i, v in enumerate(values):
                k = n - i
                form = base if k == 0 else ("(H+)" if k == 1 else f"(H+){k}") + base
                constants.append(Constant("pKa", v, form, source))
        partner = ligand or cation
        constants += complexes.get(partner, []) + solids.get(partner, [])
        products.append(Product(int(number), name, kind, system, base, int(protons or 0),
                                ligand, cation, tuple(constants)))
    products.sort(key=lambda p: p.number)
    return products


def _fold(text):
    text = unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode().casefold()
    words = re.findall(r"[a-z0-9()+\-]+", text.replace("'", " "))
    # French and English chemical names share their stems: "éthanoïque" and
    # "ethanoic", "acide" and "acid".
    out = []
    for w in words:
        if w.endswith("ique"):
            w = w[:-4] + "ic"
        elif w == "acide":
            w = "acid"
        elif w.endswith("ure"):
            w = w[:-3] + "ide"
        out.append(w)
    return out


class Catalogue(list):
    """The products (a list), with search and notebook display."""

    def search(self, text):
        """Products whose name, formula or system has a word starting with
        each word of text (a formula anywhere), without regard to case or
        accents."""
        query = _fold(text)
        found = []
        for p in self:
            hay = _fold(p.name) + _fold(p.system) + _fold(p.base)
            if all(any(h.startswith(q) or (q in h and any(ch.isdigit() for ch in q)) for h in hay) for q in query):
                found.append(p)
        return Catalogue(found)

    def __getitem__(self, key):
        if isinstance(key, str):
            return self.named(key)
        got = super().__getitem__(key)
        return Catalogue(got) if isinstance(key, slice) else got

    def named(self, name):
        """The product of that name: exact, else without regard to case."""
        for p in self:
            if p.name == name:
                return p
        for p in self:
            if p.name.casefold() == name.casefold():
                return p
        raise UnknownNameError(f'produit inconnu "{name}"', f'unknown product "{name}"')

    def number(self, number):
        for p in self:
            if p.number == number:
                return p
        raise UnknownNameError(f"produit n° {number} inconnu", f"unknown product number {number}")

    def to_pandas(self):
        import pandas as pd
        return pd.DataFrame([{"numéro": p.number, "nom": p.name, "nature": p.kind_fr, "système": p.system,
                              "pKa": ", ".join(f"{v:g}" for v in p.pka)} for p in self])

    def _repr_html_(self):
        rows = "".join(
            f"<tr><td>{p.number}</td><td>{html.escape(p.name)}</td><td>{html.escape(p.kind_fr)}</td>"
            f"<td>{html.escape(p.system)}</td><td>{html.escape(', '.join(f'{v:g}' for v in p.pka))}</td></tr>"
            for p in self)
        return ("<table><thead><tr><th>n°</th><th>nom</th><th>nature</th><th>système</th><th>pKa</th>"
                f"</tr></thead><tbody>{rows}</tbody></table>")


_lock = threading.Lock()
_products = None
_core_catalogue = None


def catalogue(search=None):
    """The catalogue's products; with a text, those it finds (see Catalogue.search)."""
    global _products
    with _lock:
        if _products is None:
            _products = Catalogue(_load())
    return _products.search(search) if search else Catalogue(_products)


def core_catalogue():
    """The solver's catalogue, read once and shared by every thread (read only)."""
    global _core_catalogue
    with _lock:
        if _core_catalogue is None:
            try:
                _core_catalogue = _core.Catalogue.from_directory(str(DATA_DIR) + "/")
            except _core.ComputeError as e:
                raise Error(str(e)) from None
    return _core_catalogue
