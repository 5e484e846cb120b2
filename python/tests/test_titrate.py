import csv
import io
import json
import subprocess

import numpy as np
import pytest

import kemitrax as kx


def ethanoic_by_products(**kw):
    return kx.titrate(beaker=[("CH3COOH", 0.1)], v0=10, burette=[("NaOH", 0.1)], vmax=20, **kw)


def at(result, v):
    k = int(np.argmin(np.abs(result.v - v)))
    assert abs(result.v[k] - v) < 1e-12, f"no point at v = {v}"
    return k


# --- The classroom titration ---------------------------------------------------------

def test_weak_acid_half_equivalence_and_jump(ethanoic_model):
    r = kx.titrate(ethanoic_model, points=np.linspace(0, 20, 401))
    assert r.pH[at(r, 5)] == pytest.approx(4.76, abs=0.01)
    # The jump: pH below 7 just before 10 ml, above 10 just after.
    assert r.pH[at(r, 9.9)] < 7 < 10 < r.pH[at(r, 10.1)]
    assert kx.equivalence_points(r) == pytest.approx([10.0], abs=0.05)


def test_adaptive_steps_catalogue_products_and_equivalence():
    r = ethanoic_by_products()
    assert 30 < len(r.v) <= 248
    assert r.converged.all()
    assert np.all(np.diff(r.v) > 0) and r.v[0] >= 0 and r.v[-1] == pytest.approx(20)
    # The catalogue stores pKa 4.8; the steps are not a grid, so compare by interpolation.
    assert np.interp(5.0, r.v, r.pH) == pytest.approx(4.8, abs=0.02)
    assert kx.equivalence_points(r) == pytest.approx([10.0], abs=0.1)


@pytest.mark.parametrize("how", ["catalogue, fixed volumes", "explicit, adaptive steps"])
def test_amounts_keep_the_mass_balance(how, ethanoic_model):
    if how.startswith("catalogue"):
        r = ethanoic_by_products(points=21)
        k = at(r, 5)
    else:
        r = kx.titrate(ethanoic_model)
        k = int(np.argmin(np.abs(r.v - 5)))
    n_acid, n_base = r.amount("CH3COOH"), r.amount("CH3COO-")
    # What pupils tabulate by hand: acid consumed as the base is added.
    np.testing.assert_allclose(n_acid + n_base, 0.1 * 10 / 1000, rtol=1e-9)
    assert n_base[k] == pytest.approx(0.1 * r.v[k] / 1000, rel=0.02)
    np.testing.assert_allclose(r.conc("CH3COOH"), r.composition[:, r.dissolved.index("(H+)CH3COO-")])
    np.testing.assert_allclose(r.p("H+"), r.pH, rtol=1e-9)
    pct = r.percent("CH3COOH")
    assert pct[0] > 98 and pct[-1] < 0.1
    np.testing.assert_allclose(pct, 100 * n_acid / 1e-3, rtol=1e-6)


@pytest.mark.parametrize("points, expected", [
    (5, [0, 5, 10, 15, 20]),
    ([0, 2.5, 10, 12.5], [0, 2.5, 10, 12.5]),
    (np.array([1.0, 3.0]), [1, 3]),
])
def test_fixed_volumes_are_the_ones_asked(points, expected):
    np.testing.assert_array_equal(ethanoic_by_products(points=points).v, expected)


def test_the_three_ways_of_giving_a_model_agree(ethanoic_model, tmp_path):
    path = tmp_path / "acide.json"
    path.write_text(json.dumps(ethanoic_model), encoding="utf-8")
    runs = [kx.titrate(s, points=41) for s in (ethanoic_model, str(path), path, json.dumps(ethanoic_model))]
    for r in runs[1:]:
        np.testing.assert_array_equal(r.composition, runs[0].composition)


def test_sweep_object_chooses_the_curves(copper_ammonia_model):
    system = dict(copper_ammonia_model, sweep={"y1": {"quantity": "pH"}, "y2": {"quantity": 4, "species": ["Cu2+"]}})
    r = kx.titrate(system, points=41)
    assert [(c.name, c.right) for c in r.curves] == [("pH", False), ("-log(c) Cu2+", True)]
    np.testing.assert_allclose(r.curve("-log(c) Cu2+"), r.p("Cu2+"), rtol=1e-9)


def test_quantities_by_chemist_names_and_two_axes():
    r = kx.titrate(beaker=[("Cu2+", 0.01)], burette=[("NH3", 0.1)], points=41,
                   quantities=("pH", ("-log(c)", "Cu2+")))
    assert [c.right for c in r.curves] == [False, True]
    assert r.curves[1].species == "Cu2+"
    # pCu rises as ammonia takes the copper into its complexes.
    assert r.curve(r.curves[1].name)[-1] > r.curve(r.curves[1].name)[0] + 2


def test_silver_chloride_precipitate_appears_with_the_first_drop():
    r = kx.titrate(beaker=[("Ag+", 0.01)], burette=[("NaCl", 0.01)], vmax=20, points=41)
    solid = [k for k, n in enumerate(r.precipitate_names) if "Cl" in n]
    assert len(solid) == 1
    present = r.precipitates[:, solid[0]]
    assert not present[0] and present[1:].all()
    assert r.present(r.precipitate_names[solid[0]])[1]


# --- Against the calculator -------------------------------------------------------

def test_explicit_copper_ammonia_equals_the_calculator(copper_ammonia_model, calculator, tmp_path):
    path = tmp_path / "cuivre.json"
    path.write_text(json.dumps(copper_ammonia_model), encoding="utf-8")
    out = subprocess.run([calculator, str(path), "--v", "0:20:0.5"], capture_output=True, text=True, check=True).stdout
    rows = list(csv.reader(io.StringIO(out)))
    header, table = rows[0], np.array([[float(x) for x in row] for row in rows[1:]])
    r = kx.titrate(copper_ammonia_model, points=np.arange(0, 20.25, 0.5))
    n_components = 1 + len(copper_ammonia_model["constituents"])
    n_solids = r.precipitates.shape[1]
    n = len(r.v)
    assert table.shape == (n, len(header))
    np.testing.assert_allclose(table[:, 0], r.v, rtol=1e-9)
    np.testing.assert_allclose(table[:, 1], r.pH, rtol=1e-9)
    with np.errstate(divide="ignore"):
        np.testing.assert_allclose(table[:, 2:2 + n_components], np.log10(r.composition[:, :n_components]), rtol=1e-9)
    np.testing.assert_allclose(table[:, 2 + n_components:len(header) - n_solids],
                               r.composition[:, n_components:], rtol=1e-9, atol=1e-300)
    np.testing.assert_array_equal(table[:, len(header) - n_solids:] == 1, r.precipitates)
    assert header[2 + n_components:len(header) - n_solids] == [f"[{s}]" for s in r.dissolved[n_components:]]


# --- Errors ---------------------------------------------------------------------------

ERRORS = [
    # (arguments, class, French fragment, English fragment)
    (dict(beaker=[("XYZ", 0.1)], burette=[("NaOH", 0.1)]), kx.UnknownNameError, 'produit inconnu "XYZ"', 'unknown product "XYZ"'),
    (dict(beaker=[("CH3COOH", -1)], burette=[("NaOH", 0.1)]), kx.OutOfRangeError, "beaker[0][1]", "beaker[0][1]"),
    (dict(beaker=[("CH3COOH", 0.1)], burette=[("NaOH", 0.1)], v0=0), kx.OutOfRangeError, "V0 : ", "V0: "),
    (dict(beaker=[("CH3COOH", 0.1)], burette=[("NaOH", 0.1)], buffer_ph=15), kx.OutOfRangeError, "PHTAMPON", "PHTAMPON"),
    (dict(beaker=[("CH3COOH", "beaucoup")]), kx.InputError, "beaker[0][1] : un nombre est attendu", "a number is expected"),
    (dict(beaker=[("CH3COOH", 0.1)], quantities=("pH", "-log(c)", "G")), kx.InputError, "quantities", "quantities"),
    (dict(beaker=[("CH3COOH", 0.1)], quantities=("pOH",)), kx.UnknownNameError, "grandeur inconnue", "unknown quantity"),
    (dict(beaker=[("CH3COOH", 0.1)], quantities=("pH", ("%", "Zn2+"))), kx.UnknownNameError, "Zn2+", "unknown species"),
    (dict(system={"constituents": [], "PCINI": {}, "couleur": 1}), kx.InputError, "couleur : champ inconnu", "couleur: unknown field"),
    (dict(system={"constituents": [{"pKa": [4]}]}), kx.InputError, "constituents[0].name : champ manquant", "missing field"),
    (dict(system={"constituents": [{"name": "Zn2+"}], "complexes": [{"log_beta": 5, "stoichiometry": {"Zn2+": 25}}],
                  "PCINI": {"Zn2+": 0.1}}), kx.OutOfRangeError, "complexes[0]", "complexes[0]"),
    (dict(system={"constituents": [{"name": "A-", "pKa": [5]}], "PCINI": {"A-": 0.1}, "Vmax": 20}, points=[0, 25]),
     kx.OutOfRangeError, "volumes[1] : ", "volumes[1]: volumes go from 0 to Vmax"),
    (dict(system="/nulle/part.json"), kx.InputError, "fichier illisible", "file cannot be read"),
    (dict(system="{pas du json"), kx.InputError, "JSON mal formé", "malformed JSON"),
]


@pytest.mark.parametrize("kw, cls, french, english", ERRORS)
def test_refusals_are_french_errors_with_an_english_twin(kw, cls, french, english):
    with pytest.raises(cls) as info:
        kx.titrate(**kw)
    e = info.value
    assert isinstance(e, kx.Error)
    assert french in e.args[0] and french in str(e)
    assert english in e.args[1]


# --- Plot and notebook display -------------------------------------------------------

def test_plot_draws_both_ordinates_and_the_precipitate_bar():
    r = kx.titrate(beaker=[("Ag+", 0.01)], burette=[("NaCl", 0.01)], points=41,
                   quantities=("pH", ("-log(c)", "Ag+")))
    ax = r.plot()
    assert ax.get_ylabel() == "pH" and ax.right is not None and ax.right.get_ylabel() == "-log(c)"
    assert any("présent" in str(c.get_label()) for c in ax.collections)
    assert r._repr_png_().startswith(b"\x89PNG")
    assert "<img" in r._repr_html_()


# --- The two readers of a system ----------------------------------------------------

@pytest.mark.parametrize("system", [
    pytest.param("copper", id="explicit"),
    {"beaker": [["CH3COOH", 0.1]], "burette": [("NaOH", 1)], "V0": 20, "Vmax": 15, "PKI": 13.8, "PHTAMPON": 7},
    {"constituents": ({"name": "A-", "pKa": (4, 9.5)},), "PCINI": {"H+": 1, "A-": 0.2}, "sweep": {"y1": {"quantity": "pH"}}},
    {"beaker": [["NaOH", np.float64(0.1)]]},  # a numpy number: only the Python reader takes it
])
def test_fast_reader_builds_what_the_python_reader_builds(system, copper_ammonia_model):
    from kemitrax import _system
    if system == "copper":
        system = copper_ammonia_model
    fast, _ = _system.from_json(system)
    slow, _ = _system.read_json(system)
    assert fast.__getstate__() == slow.__getstate__()


def test_system_bytes_round_trip_and_refuse_cut_ones(copper_ammonia_model):
    from kemitrax import _core, _system
    for system in (copper_ammonia_model, dict(copper_ammonia_model, PHTAMPON=9.5, PKI=13.8),
                   {"beaker": [["CH3COOH", 0.1], ["NH4Cl", 0.02]], "burette": [["NaOH", 0.1]], "Vmax": 15}):
        s, _ = _system.from_json(system)
        state = _core.pack_system(s)
        back = _core.unpack_system(state)
        assert _core.pack_system(back) == state
        assert (back.V0, back.Vmax, back.pKi, back.buffer_pH) == (s.V0, s.Vmax, s.pKi, s.buffer_pH)
        assert back.beaker_products == s.beaker_products and back.beaker_totals == s.beaker_totals
        for cut in range(len(state)):
            with pytest.raises(ValueError):
                _core.unpack_system(state[:cut])
        with pytest.raises(ValueError):
            _core.unpack_system(state + b"\0")
