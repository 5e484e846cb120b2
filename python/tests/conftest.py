import os

import matplotlib
import pytest

matplotlib.use("Agg")

# Ethanoic acid 0.1 mol/l by sodium hydroxide 0.1 mol/l, pKa 4.76 as the
# classroom tables give it (the catalogue stores 4.8).
ETHANOIC_MODEL = {
    "constituents": [{"name": "CH3COO-", "pKa": [4.76]}],
    "PCINI": {"H+": 0.1, "CH3COO-": 0.1},
    "PCTIT": {"HO-": 0.1},
    "V0": 10, "Vmax": 20,
}

COPPER_AMMONIA_MODEL = {
    "constituents": [{"name": "NH3", "pKa": [9.24]}, {"name": "Cu2+"}],
    "complexes": [
        {"log_beta": 4.01, "stoichiometry": {"Cu2+": 1, "NH3": 1}},
        {"log_beta": 7.45, "stoichiometry": {"Cu2+": 1, "NH3": 2}},
        {"log_beta": 10.27, "stoichiometry": {"Cu2+": 1, "NH3": 3}},
        {"log_beta": 12.35, "stoichiometry": {"Cu2+": 1, "NH3": 4}},
        {"log_beta": 6.5, "stoichiometry": {"Cu2+": 1, "HO-": 1}},
    ],
    "precipitates": [{"pKs": 19.3, "stoichiometry": {"Cu2+": 1, "HO-": 2}}],
    "PCINI": {"Cu2+": 0.01},
    "PCTIT": {"NH3": 0.1},
    "V0": 10, "Vmax": 20,
}


@pytest.fixture
def ethanoic_model():
    return {k: (v.copy() if isinstance(v, dict) else v) for k, v in ETHANOIC_MODEL.items()}


@pytest.fixture
def copper_ammonia_model():
    return COPPER_AMMONIA_MODEL


@pytest.fixture(scope="session")
def calculator():
    """The command-line calculator of the program's build, when there is one."""
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(os.path.dirname(here))
    for path in (os.environ.get("KX_CALC", ""), os.path.join(top, "build-test", "kemitrax-calc"),
                 os.path.join(top, "build", "kemitrax-calc")):
        if path and os.access(path, os.X_OK):
            return path
    pytest.skip("kemitrax-calc absent (make build, or KX_CALC=chemin)")
