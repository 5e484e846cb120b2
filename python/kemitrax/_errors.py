"""Errors of the package: the French message first, an English one in args[1]."""
import re

__all__ = ["Error", "InputError", "UnknownNameError", "OutOfRangeError", "ConvergenceError"]


class Error(Exception):
    """Any refusal of Kemitrax. args[0]: the French message, args[1]: English."""

    def __init__(self, message, english=None):
        super().__init__(message, english if english is not None else english_of(message))

    @property
    def message(self):
        return self.args[0]

    @property
    def english(self):
        return self.args[1]

    def __str__(self):
        return self.args[0]


class InputError(Error, ValueError):
    """A system or a request that cannot be read: wrong type, missing or unknown field."""


class UnknownNameError(InputError, LookupError):
    """A product, component, species or quantity that does not exist."""


class OutOfRangeError(InputError):
    """A value outside what the model or its tables accept."""


class ConvergenceError(Error):
    """Points that did not converge; .result holds the titration with NaN there."""

    def __init__(self, message, english=None, result=None):
        super().__init__(message, english)
        self.result = result


# French phrases of the library and of the system reader, and their English.
# Matched anywhere in the text after the field name.
_PHRASES = [
    (r"champ inconnu", "unknown field"),
    (r"champ manquant", "missing field"),
    (r"un nombre entier est attendu", "an integer is expected"),
    (r"un nombre est attendu", "a number is expected"),
    (r"un entier est attendu", "an integer is expected"),
    (r"un texte est attendu", "a text is expected"),
    (r"un nom est attendu", "a name is expected"),
    (r"une liste est attendue", "a list is expected"),
    (r"un objet JSON est attendu", "a JSON object is expected"),
    (r"un objet est attendu", "an object is expected"),
    (r"nombre non fini", "not a finite number"),
    (r"nombre trop grand", "number too large"),
    (r"JSON mal formé", "malformed JSON"),
    (r"JSON trop imbriqué", "JSON nested too deep"),
    (r"fichier illisible", "file cannot be read"),
    (r"fichier (\S+) absent du dossier", r"file \1 missing from the folder"),
    (r'produit inconnu "([^"]*)"', r'unknown product "\1"'),
    (r'composant inconnu "([^"]*)"', r'unknown component "\1"'),
    (r"composant inconnu", "unknown component"),
    (r'espèce inconnue "([^"]*)"', r'unknown species "\1"'),
    (r"espèce inconnue", "unknown species"),
    (r"constituant inconnu", "unknown constituent"),
    (r"grandeur inconnue", "unknown quantity"),
    (r"grandeur de 1 à 10", "quantity from 1 to 10"),
    (r'coefficient (\S+) de "([^"]*)" hors de (\S+)', r'coefficient \1 of "\2" out of \3'),
    (r"coefficient hors des tables du modèle", "coefficient outside the model's tables"),
    (r"hors de (\S+)", r"out of \1"),
    (r"la concentration doit être positive", "the concentration must be positive"),
    (r"concentration négative", "negative concentration"),
    (r"le volume initial doit être positif", "the initial volume must be positive"),
    (r"le volume maximal doit être positif", "the last volume must be positive"),
    (r"le pH du tampon doit être entre 0 et 14 \(exclus\)", "the buffer pH must lie strictly between 0 and 14"),
    (r"un pKa doit être positif", "a pKa must be positive"),
    (r"valeur invalide", "invalid value"),
    (r"plus de (\d+) produits", r"more than \1 products"),
    (r"plus de (\d+) précipités", r"more than \1 precipitates"),
    (r"plus de (\d+) complexes", r"more than \1 complexes"),
    (r"plus de (\d+) constituants", r"more than \1 constituents"),
    (r"aucun produit", "no product"),
    (r"pas de convergence", "no convergence"),
    (r"les volumes ne peuvent pas être négatifs", "volumes cannot be negative"),
    (r"les volumes vont de 0 à Vmax", "volumes go from 0 to Vmax"),
    (r"le système contient des complexes ou des précipités ; donnez des volumes",
     "the system has complexes or precipitates: give volumes"),
    (r"le pH est imposé par PHTAMPON ; donnez des volumes", "the pH is held by PHTAMPON: give volumes"),
    (r"S se rapporte à un constituant", "S refers to a constituent (its base form)"),
    (r"aucune grandeur c.l.C ou E ne les utilise", "no c.l.C or E quantity uses them"),
    (r"une liste d'au plus (\d+) nombres est attendue", r"a list of at most \1 numbers is expected"),
    (r"fichier (\S+) absent de (.*)", r"file \1 missing from \2"),
    (r"pas encore prise en charge", "not supported yet"),
    (r"au moins une espèce", "at least one species"),
    (r"valeur absolue inférieure à 100000 attendue", "an absolute value below 100000 is expected"),
    (r"le pourcentage ne peut pas être en abscisse", "the percentage cannot be the abscissa"),
    (r"de 1 à (\d+) courbes", r"1 to \1 curves"),
]
_COMPILED = [(re.compile(p), e) for p, e in _PHRASES]


def english_of(message):
    """An English rendering of a French message, for logs and tooling.

    The field name before " : " is kept as it stands; a message none of the
    known phrases matches is called an invalid input of that field.
    """
    field, sep, text = message.partition(" : ")
    if not sep:
        field, text = "", message
    for pattern, english in _COMPILED:
        m = pattern.search(text)
        if m:
            out = m.expand(english)
            return f"{field}: {out}" if field else out
    return f"{field}: invalid input" if field else "invalid input"


def classify(message):
    """The Error subclass for a French message of the library."""
    if "pas de convergence" in message:
        return ConvergenceError
    if re.search(r"inconnue?\b", message):
        return UnknownNameError
    if re.search(r"hors d|doit être|plus de \d|au plus|valeur invalide|négati|inférieure|aucun|vont de", message):
        return OutOfRangeError
    return InputError
