"""Species names: the program's ("(H+)CH3COO-") and the chemist's ("CH3COOH").

The program names a species from its components: "(H+)2(PO4)3-" is two
protons on phosphate, "(HO-)4Zn2+" a hydroxo complex, "((HO)2Zn)s" a solid.
A name typed by a user is matched against the species of the system
exactly, then without regard to case, then by formula: the atoms and the
charge, so "CH3COOH", "NH4+", "OH-" or "H2PO4-" find their species.
"""
import re
import unicodedata

from ._errors import UnknownNameError

_TOKEN = re.compile(r"\(|\)|[A-Z][a-z]?|[a-z]+|\d+|[+-]")


def _charge_at(text, i):
    """(charge, length) of a charge written at text[i:] ("2+", "-", "3-"),
    or None when what stands there is not one. A charge ends the name or a
    parenthesised group."""
    m = re.match(r"(\d*)([+-])", text[i:])
    if not m:
        return None
    end = i + m.end()
    if end != len(text) and text[end] != ")":
        return None
    n = int(m.group(1)) if m.group(1) else 1
    return (n if m.group(2) == "+" else -n), m.end()


def formula(name, digits_charge=True):
    """The atoms (a dict) and the charge of a species name, or None when the
    name does not read as a formula. Solids lose their "s" suffix.

    The program writes a charge of 2 or more as the digit before the sign
    ("Cu2+", "(SO4)2-"); a chemist writes "NH4+" with the digit as a count.
    digits_charge=False reads an element's digits before a final sign as a
    count. A charge may also stand apart after a blank: "Zn(OH)4 2-".
    """
    text = name.strip()
    extra = 0
    m = re.fullmatch(r"(.*\S)\s+(\d*)([+-])", text)
    if m:
        text = m.group(1)
        n = int(m.group(2)) if m.group(2) else 1
        extra = n if m.group(3) == "+" else -n
    text = text.replace(" ", "")
    if text.endswith(")s"):
        text = text[:-1]
    elif text.endswith("(s)"):
        text = text[:-3]
    pos = 0

    def group(depth):
        nonlocal pos
        atoms, charge = {}, 0
        while pos < len(text):
            c = text[pos]
            if c == "(":
                pos += 1
                inner, inner_charge = group(depth + 1)
                if pos >= len(text) or text[pos] != ")":
                    raise ValueError
                pos += 1
                ch = _charge_at(text, pos)
                if ch is not None:
                    inner_charge += ch[0]
                    pos += ch[1]
                    mult = 1
                else:
                    m = re.match(r"\d+", text[pos:])
                    mult = int(m.group()) if m else 1
                    pos += m.end() if m else 0
                for k, v in inner.items():
                    atoms[k] = atoms.get(k, 0) + v * mult
                charge += inner_charge * mult
            elif c == ")":
                if depth == 0:
                    raise ValueError
                return atoms, charge
            elif c in "+-" or c.isdigit():
                ch = _charge_at(text, pos)
                if ch is not None:
                    charge += ch[0]
                    pos += ch[1]
                    continue
                if not c.isdigit():
                    raise ValueError
                m = re.match(r"\d+", text[pos:])
                # A count before a formula multiplies it ("2H2O"): not a species here.
                raise ValueError(m.group())
            else:
                m = re.match(r"[A-Z][a-z]?|[a-z]+", text[pos:])
                if not m:
                    raise ValueError
                pos += m.end()
                elem = m.group()
                n = re.match(r"\d+", text[pos:])
                count = 1
                if n and (not digits_charge or _charge_at(text, pos) is None):
                    count = int(n.group())
                    pos += n.end()
                atoms[elem] = atoms.get(elem, 0) + count
        if depth:
            raise ValueError
        return atoms, charge

    try:
        atoms, charge = group(0)
    except (ValueError, IndexError):
        return None
    if pos != len(text) or not atoms:
        return None
    return atoms, charge + extra


def _fold(text):
    return unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode().casefold()


def resolve(name, species, what="espèce"):
    """The index in `species` of the species a user names."""
    if name in species:
        return species.index(name)
    folded = [_fold(s) for s in species]
    f = _fold(name)
    if f in folded:
        return folded.index(f)
    targets = [t for t in (formula(name), formula(name, digits_charge=False)) if t is not None]
    if targets:
        for i, s in enumerate(species):
            if formula(s) in targets:
                return i
    raise UnknownNameError(
        f'{what} inconnue "{name}" (espèces du système : {", ".join(species)})',
        f'unknown species "{name}" (species of the system: {", ".join(species)})')
