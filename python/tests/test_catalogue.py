import pytest

import kemitrax as kx
from kemitrax import _catalogue, _names
from kemitrax._errors import english_of


@pytest.mark.parametrize("query", ["acide éthanoïque", "ACIDE ETHANOIQUE", "CH3COOH", "ch3cooh", "ethanoic", "ethanoic acid"])
def test_search_finds_ethanoic_acid_without_regard_to_case_and_accents(query):
    assert "CH3COOH" in [p.name for p in kx.catalogue(query)]


def test_search_does_not_match_inside_words():
    # "éthanoïque" is in "méthanoïque" and "chloroéthanoïque": not the same acid.
    assert [p.name for p in kx.catalogue("acide éthanoïque")] == ["CH3COOH", "CH3COONa"]


def test_products_are_the_solvers_with_their_constants_and_sources():
    products = kx.catalogue()
    assert sorted(p.name for p in products) == sorted(_catalogue.core_catalogue().product_names())
    acid = products["CH3COOH"]
    assert acid.kind == "acidbase" and acid.system == "acide éthanoïque" and acid.base == "CH3COO-"
    assert acid.pka == [4.8] and "minteq" in acid.constants[0].source
    copper = products["cu2+"]
    kinds = {c.kind for c in copper.constants}
    assert kinds == {"log_beta", "pKs"} and all(c.source for c in copper.constants)
    assert products.number(copper.number) is copper
    with pytest.raises(kx.UnknownNameError):
        products["XYZ"]


@pytest.mark.parametrize("typed, program", [
    ("(H+)CH3COO-", "(H+)CH3COO-"),
    ("ch3coo-", "CH3COO-"),
    ("CH3COOH", "(H+)CH3COO-"),
    ("NH4+", "(H+)NH3"),
    ("OH-", "HO-"),
    ("H2PO4-", "(H+)2(PO4)3-"),
    ("H3PO4", "(H+)3(PO4)3-"),
    ("Zn(OH)4 2-", "(HO-)4Zn2+"),
])
def test_species_named_by_formula(typed, program):
    species = ["H+", "CH3COO-", "NH3", "(PO4)3-", "Zn2+", "HO-", "(H+)CH3COO-", "(H+)NH3",
               "(H+)(PO4)3-", "(H+)2(PO4)3-", "(H+)3(PO4)3-", "(HO-)4Zn2+"]
    assert species[_names.resolve(typed, species)] == program


def test_unknown_species_lists_the_systems():
    with pytest.raises(kx.UnknownNameError) as info:
        _names.resolve("Cu2+", ["H+", "HO-"])
    assert '"Cu2+"' in info.value.args[0] and "H+, HO-" in info.value.args[0]


@pytest.mark.parametrize("french, english", [
    ('complexes[0] : coefficient 25 de "Zn2+" hors de 0..19', 'complexes[0]: coefficient 25 of "Zn2+" out of 0..19'),
    ("V0 : le volume initial doit être positif", "V0: the initial volume must be positive"),
    ('beaker[1] : produit inconnu "X" (voir kemitrax-calc --catalogue)', 'beaker[1]: unknown product "X"'),
    ("quelque chose de nouveau", "invalid input"),
])
def test_english_of_the_messages(french, english):
    assert english_of(french) == english
