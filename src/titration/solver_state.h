// Work state of the solver: the species list, the constants of the run,
// the volume in use, the iteration state kept from point to point and the
// speciation table. One titration owns one; the program's is part of its
// shared state (simulation/simulation_state.h).
#pragma once

#include <cstdint>

#include "titration/types.h"

namespace kx {

constexpr int kMaxComponents = 7;   // hydrogen ion + 6 constituents
// 6 constituents x 4 protonated forms + 12 complexes.
constexpr int kMaxSpecies = 36;
// Components then species; the program's own table had 31 entries, too few
// for 6 tetraprotic constituents with 12 complexes.
constexpr int kSpeciationEntries = kMaxComponents + kMaxSpecies;

// One entry of the speciation table: current and previous values.
struct SpeciationEntry {
  double conc = 0;       // mol/l
  double log = 0;        // log10 of conc (0 for a zero concentration)
  double prev_conc = 0;  // set from conc by the first solves of a run
  double prev_log = 0;   // the log of the point before
  bool operator==(const SpeciationEntry&) const = default;
};

// Tables the solver derives from the model and keeps while they still
// match it: rebuilt only when what they were built from changes.
// The stoichiometric matrix as lists of its non-zero entries, for the
// species on at the volume in use, in the order of the full loops over it
// (so that every sum adds the same terms in the same order). Rebuilt by
// TotalsAt when MS, on, NC or NS differ from the copy it was built from.
struct Sparse {
  // All zero is what building from an empty model gives, so that a fresh
  // state (all zero, as the program starts) needs no building of its own.
  int nc = 0, ns = 0;
  Tab<Tab<integer, 1, kMaxSpecies>, 1, kMaxComponents> ms;
  unsigned built = 0;  // changes whenever the lists below are rebuilt
  bool on_valid = false;  // the species lists below match `on`
  Tab<bool, 1, kMaxSpecies> on;
  // Species q (0-based): bit i - 1 for each component i it contains.
  std::uint8_t species_mask[kMaxSpecies] = {};
  // Species sp (on): components i (0-based) and coefficients, from species_begin[sp - 1].
  int species_begin[kMaxSpecies + 1] = {};
  std::uint8_t species_comp[kMaxComponents * kMaxSpecies] = {};
  double species_coef[kMaxComponents * kMaxSpecies] = {};
  // Component i: every species (0-based) with a coefficient, on or not (a
  // species off has Cs 0 and still enters the balances as the full loop does).
  int comp_begin[kMaxComponents + 1] = {};
  std::uint8_t comp_species[kMaxComponents * kMaxSpecies] = {};
  double comp_coef[kMaxComponents * kMaxSpecies] = {};
  // The species on grouped by their number of components m (group m from
  // group_begin[m]), each with its terms at species_begin; the species off.
  int group_begin[kMaxComponents + 2] = {};
  std::uint8_t group_species[kMaxSpecies] = {};
  int off_count = 0;
  std::uint8_t off_species[kMaxSpecies] = {};
  // Pairs (i, k), k >= i, in the order of the rows, that some species on
  // contains: the species on in both, with the product of the
  // coefficients, from pair_begin[pair].
  int pairs = 0;
  int pair_i[kMaxComponents * kMaxComponents] = {}, pair_k[kMaxComponents * kMaxComponents] = {};
  int empty_pairs = 0;  // the other pairs, whose entries are 0
  int pair_begin[kMaxComponents * kMaxComponents + 1] = {};
  std::uint8_t pair_species[kMaxComponents * kMaxComponents * kMaxSpecies] = {};
  double pair_coef[kMaxComponents * kMaxComponents * kMaxSpecies] = {};
};

// The precipitate coefficients PXPR and the components of each precipitate
// in order, 0-based; rebuilt when PXPR, NPR or NC change.
struct Solids {
  int npr = 0, nc = 0;
  Tab<Tab<integer, 1, 6>, 1, 7> pxpr;
  int coef[kMaxComponents][6] = {};  // coef[i - 1][p - 1] = PXPR[i][p]
  double row[6][kMaxComponents] = {};  // row[p - 1][i - 1] = PXPR[i][p], as a double
  int count[6] = {};                 // components of p up to NC
  int comp[6][kMaxComponents] = {};
};

// The concentrations last computed from a whole set of logs, with all they
// were computed from. A point continued from the one before starts from the
// logs that point ended on: its first concentrations are taken from here
// when every input is bit for bit the same, instead of computed again.
struct KnownConcentrations {
  bool valid = false;
  unsigned lists = 0;  // Sparse::built they were computed with
  int nc = 0, ns = 0, first = 0;
  bool buffer = false;
  double buffer_ph = 0;
  double L[kMaxComponents] = {};
  bool off[kMaxComponents] = {};
  double LB[kMaxSpecies] = {};
  // What was computed.
  double C[kMaxComponents] = {};
  double Ls[kMaxSpecies] = {}, Cs[kMaxSpecies] = {};
};

struct SolverCache {
  Sparse sparse;
  Solids solids;
  KnownConcentrations known;
};

struct SolverState {
  // --- Species list (PrepareSimulation) ---------------------------------------
  integer NC = 0;  // components: 1 (hydrogen ion) + NCT
  integer NS = 0;  // dissolved species: NH protonated forms, then NCPLX complexes
  Tab<Tab<integer, 1, kMaxSpecies>, 1, kMaxComponents> MS;  // MS[i][s]: coefficient of component i in species s

  // --- Run constants (PrepareRun) ---------------------------------------------
  integer run = 1;                       // run number r; constants use P + (r - 1) x D
  double V0 = 0, Vmax = 0;               // initial and last volume of the run, ml
  Tab<double, 1, kMaxComponents> C0;     // beaker totals (>= 0 except the proton balance C0[1])
  Tab<double, 1, kMaxComponents> CT;     // burette totals
  Tab<double, 1, kMaxSpecies> LB;        // log10 formation constant of species s from the components
  Tab<double, 1, 6> LKS;                 // solubility constant of precipitate p (with PKI for hydroxides)
  double KW = 0;                         // 10^-PKI
  Tab<bool, 1, kMaxComponents> absent;   // component i >= 2 in neither vessel
  Tab<bool, 1, kMaxSpecies> active;      // species without absent component
  integer first = 1;                     // first equation solved: 2 with TAMPON (pH imposed)

  // --- Volume in use (TotalsAt) -----------------------------------------------
  double v = 0;                          // added volume, ml
  Tab<double, 1, kMaxComponents> TOT;    // total of component i at v
  // Component i left out at this volume: absent, or its total is 0 here
  // (a burette-only component at v = 0).
  Tab<bool, 1, kMaxComponents> off;
  Tab<bool, 1, kMaxSpecies> on;          // species computed at this volume
  integer neq = 0;                       // equations kept (the compacted size n)
  Tab<integer, 1, kMaxComponents> idx;   // component of each kept equation, idx[1] = 1

  // --- Iteration state (kept from point to point) ------------------------------
  Tab<double, 1, kMaxComponents> L, C;   // log10 and value of the free concentrations; C[1] = h
  Tab<double, 1, kMaxComponents> Lmax;   // upper bound of L
  double OH = 0;                         // hydroxide, KW / h
  Tab<double, 1, kMaxSpecies> Ls, Cs;    // log10 and value of species concentrations
  Tab<double, 1, kMaxComponents> R, Rs;  // residuals; Rs before the precipitate elimination
  Tab<Tab<double, 1, kMaxComponents>, 1, kMaxComponents> J;  // Jacobian in log10 units
  Tab<double, 1, kMaxComponents> d;      // Newton step, decades

  // --- Precipitates -----------------------------------------------------------
  Tab<bool, 1, 6> present;          // present now
  Tab<bool, 1, 6> accepted;         // accepted at the last converged point
  Tab<bool, 1, 6> accepted_before;  // accepted at the point before
  Tab<bool, 1, kMaxComponents> inprec;  // component takes part in a present precipitate
  integer npres = 0;                // number present
  integer H1 = 0, H2 = 0, H3 = 0;   // npres after the last three presence tests
  integer npres_last = 0, npres_before = 0;  // npres at the last two converged points
  bool pos = false, neg = false;    // a present precipitate has a positive / negative proton coefficient

  bool init = false;     // first solves of a run: start from scratch
  bool nonconv = false;  // the last solve did not converge

  Tab<SpeciationEntry, 1, kSpeciationEntries> speciation;  // components 1..NC, then species NC+1..NC+NS

  SolverCache cache;  // derived tables, not state: whatever the solver left there gives the same results
};

}  // namespace kx
