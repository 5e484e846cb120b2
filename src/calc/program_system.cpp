/*
 * Turns a parsed system into the program's global tables. Both entry points read the input first
 * and then let Load choose between the explicit form, copied through a SystemSpec, and the
 * catalogue form, entered product by product as PRODUIT. The catalogue grid is built by a callback
 * during reading, kept in the entry point's unique_ptr and used again for the load. The global
 * tables must already be in their initial state, because counters such as NCTD are only increased
 * here.
 */
#include "calc/program_system.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "chemistry/database.h"
#include "chemistry/model.h"
#include "chemistry/names.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "simulation/program_solver.h"

namespace kx {
namespace {

// The grid entry of a catalogue product, by its name (exact, then without
// regard to case); 0 when none.
int FindProduct(const CatalogueGrid& grid, const std::string& utf8_name) {
  std::string name = Cp437(utf8_name);
  // The exact pass covers the whole grid first, so an exact match at entry 200 wins over one at
  // entry 10 that differs in case.
  for (int pass = 0; pass < 2; ++pass) {
    for (int e = 1; e <= 256; ++e) {
      const INPROD& p = grid[e];
      if (p.CIND <= 0 || p.CIND == 255) continue;
      std::string cand = Trimmed(p.CNOM.view());
      // The sizes are compared because strncasecmp stops after name.size() bytes and would accept
      // a longer name with the same beginning.
      bool same = pass == 0 ? cand == name : (cand.size() == name.size() && strncasecmp(cand.c_str(), name.c_str(), name.size()) == 0);
      if (same) return e;
    }
  }
  return 0;
}

bool LoadExplicit(const titration::System& system, std::string& error) {
  SystemSpec spec;
  for (const titration::Constituent& c : system.model.constituents) spec.constituents.push_back({c.name, c.pka});
  for (const titration::Reaction& r : system.model.complexes) spec.complexes.push_back({r.constant, r.stoichiometry});
  for (const titration::Reaction& r : system.model.precipitates)
    spec.precipitates.push_back({r.constant, r.stoichiometry});
  spec.beaker = system.model.beaker;
  spec.burette = system.model.burette;
  spec.V0 = system.V0;
  spec.Vmax = system.Vmax;
  PKI = system.pKi;
  // TAMPON is set here but not cleared: without a buffer in the file, spec takes the value the
  // tables already held.
  if (system.buffer_pH) {
    TAMPON = true;
    PHTAMPON = *system.buffer_pH;
  }
  spec.PKI = PKI;
  spec.buffer = TAMPON;
  spec.buffer_pH = PHTAMPON;
  return LoadSystem(spec, error) && CheckModelRanges(spec, error);
}

// A refusal partway leaves the products entered so far in the tables, so they must be initialised
// again before another load.
bool LoadCatalogue(const titration::System& system, const CatalogueGrid& grid, std::string& error) {
  VO = system.V0;
  VM = system.Vmax;
  PKI = system.pKi;
  if (system.buffer_pH) {
    TAMPON = true;
    PHTAMPON = *system.buffer_pH;
  }
  bool any_cation = false;
  for (int vessel = 0; vessel < 2; ++vessel) {
    const auto& list = vessel == 0 ? system.products.beaker : system.products.burette;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const std::string field = std::string(vessel == 0 ? "beaker" : "burette") + "[" + std::to_string(k) + "]";
      const int e = FindProduct(grid, list[k].name);
      if (e == 0) {
        error = field + " : produit inconnu \"" + list[k].name + "\" (voir kemitrax-calc --catalogue)";
        return false;
      }
      // The limit covers both vessels together and is tested before the increment: four products
      // in the beaker and two in the burette pass, and a seventh is refused.
      if (NCTD >= 6) {
        error = field + " : plus de 6 produits";
        return false;
      }
      const bool beaker = vessel == 0;
      // PRODUIT is a working copy, so the concentration and volume set below do not alter the grid
      // entry, which a later product may use again.
      PRODUIT = grid[e];
      PRODUIT.CTI = PRODUIT.CTJ = 0;
      PRODUIT.CC = list[k].concentration;
      PRODUIT.CV = beaker ? VO : 0;
      ++NCTD;
      ++NCT;
      if (!beaker) ++NRT;
      SELPROD[NCTD] = PRODUIT;
      if (PRODUIT.CJPR != 0) any_cation = true;
      // TRANSF is not handed the product, so PRODUIT and the counters are filled in before this
      // call.
      if (TRANSF(false) > 0) {
        error = field + " : plus de 6 précipités dans le système";
        return false;
      }
    }
  }
  if (NCTD == 0) {
    error = "beaker : aucun produit";
    return false;
  }
  CHARGENOM();
  // As the conditions editor decides it; preparing the run refines it.
  PABSEUL = !any_cation;
  PBNOUV = true;
  return true;
}

// The three databases are present in the program's directory; false with a
// message naming the missing one.
bool RequireDatabases(std::string& error) {
  for (const char* f : {"fic1.fic", "pka.fic", "pks.fic"})
    if (!FileExists(NOMPROG.str() + f)) {
      error = std::string("fichier ") + f + " absent du dossier du programme (" + ToUtf8(NOMPROG.view()) + ")";
      return false;
    }
  return true;
}

}  // namespace

// The program's grid of the databases beside the program, for the reader's
// lookups and then the model.
// (Made only for the catalogue form.)
CatalogueSource CheckedGrid(std::unique_ptr<CatalogueGrid>& grid) {
  // The source and the lookup it returns hold grid by reference, so the caller's unique_ptr must
  // outlive both. When a database is missing, the lookup returned is empty and error holds the
  // reason.
  return [&grid](std::string& error) -> ProductLookup {
    if (!RequireDatabases(error)) return {};
    CheckDatabases();  // a cut file is named before any product reads it
    grid = std::make_unique<CatalogueGrid>();
    BuildCatalogueGrid(*grid);
    return [&grid](const std::string& name) { return FindProduct(*grid, name) != 0; };
  };
}

// The grid is dereferenced only for the catalogue form; for an explicit system the pointer may
// still be null.
bool Load(const titration::System& system, const std::unique_ptr<CatalogueGrid>& grid, std::string& error) {
  return system.form == titration::Form::Explicit ? LoadExplicit(system, error) : LoadCatalogue(system, *grid, error);
}

bool LoadSystemText(const std::string& text, const std::string& path, std::string& sweep, std::string& error) {
  titration::System system;
  std::unique_ptr<CatalogueGrid> grid;
  // The order matters: reading fills system and, through CheckedGrid, grid, and && keeps Load from
  // running on a failed read.
  return ReadSystemText(text, path, system, sweep, error, CheckedGrid(grid)) && Load(system, grid, error);
}

bool LoadSystemFile(const std::string& path, std::string& sweep, std::string& error) {
  titration::System system;
  std::unique_ptr<CatalogueGrid> grid;
  return ReadSystemFile(path, system, sweep, error, CheckedGrid(grid)) && Load(system, grid, error);
}

}  // namespace kx
