// One titration's tables: everything a call of the library works on,
// nothing shared. Plain tables only (an aggregate of trivially copyable
// parts), so that zeroed memory is a Workspace once its few non-zero
// defaults are set: a new one costs no pass over its ~150 KB, whose pages
// are only touched as a titration needs them.
#pragma once

#include <memory>
#include <type_traits>

#include "titration/chemical_model.h"
#include "titration/curve_store.h"
#include "titration/solver_state.h"
#include "titration/species_names.h"
#include "titration/sweep.h"
#include "titration/titration.h"

namespace kx::titration {

struct Workspace {
  ChemicalModel model;
  ConstituentNames constituents;
  SpeciesNameTable names;
  SolverState solver;
  SweepState sweep;
  CurveStore store;
  CurveChoice choice;
  Axes axes;
  bool solve = true;
  SweepTables Tables() { return {model, solver, sweep, store, choice, axes, names, solve}; }
};

static_assert(std::is_aggregate_v<Workspace> && std::is_trivially_copyable_v<Workspace> &&
                  std::is_trivially_destructible_v<Workspace>,
              "a Workspace must stay plain tables: it is made from zeroed memory");

// A Workspace equal to a default-initialised one, from zeroed memory
// (nullptr when there is no memory); freed with FreeWorkspace.
Workspace* NewWorkspace();
void FreeWorkspace(Workspace* w);
// Back to the values of a new one.
void ResetWorkspace(Workspace& w);

}  // namespace kx::titration
