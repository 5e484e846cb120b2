// Shared variables of the solver work tables and sweep; part of the one state object.
#pragma once

#include "frame/types.h"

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

// Plot species of the sweep: 1 hydrogen ion, 2 hydroxide, 2 + j the free
// form of constituent j, then NCT + 2 + s for solver species s.
constexpr int kMaxPlotSpecies = kMaxComponents + kMaxSpecies + 1;
constexpr int kMaxRuns = 19;

// Work state of the titration sweep (simulation/sweep.h), kept for the graph
// menu that follows it.
struct SweepState {
  // --- Plot selection (built once per simulation) -----------------------------
  integer nplot = 0;                                          // NCT + NS + 2
  Tab<Tab<bool, 1, 3>, 1, kMaxPlotSpecies> sel;               // plot species b chosen for slot a (1 left, 2 right, 3 x)
  Tab<double, 1, kMaxPlotSpecies> w;                          // weight of b in quantities 7, 8, 9 (from COEFF)
  Tab<integer, 1, kMaxPlotSpecies> slot;                      // CTNOM / CHESP number of b
  Tab<integer, 1, 2> slot_curves;                             // curves the y slot a adds to the set

  // --- Run in progress ------------------------------------------------------
  integer r = 0;                                  // current run, 1..NCR
  double v = 0;                                   // added volume, ml
  double dv = 0, dvmin = 0, dvmax = 0, dvprev = 0;  // current, smallest, largest step, step of the last point
  integer l = 0;                                  // row of the last recorded point (points from row 3)
  integer drawn = 0;                              // last row drawn
  bool closed_form = false;                       // acid-base only: the pH is stepped (PABSEUL, no buffer)
  double pH = 0, dpH = 0;                         // current pH and its step in that mode
  double start_pH = 0, end_pH = 0;
  bool out = false, xout = false, yout = false;   // a value fell outside the plot square (x axis, a y axis)
  integer test_threshold = 5;                     // iterations before the precipitate test runs each time
  integer iteration_limit = 50;                   // per solve outside the first solves
  Tab<double, 1, kMaxComponents> start_logs;      // solution of the first point, where the loop starts from
  bool aborted = false;                           // stopped by Esc (or a run that could not start)
  integer failures = 0;                           // points not converged even from scratch (never recorded)
  Tab<double, 1, 8> failed_v;                     // volumes of the first 8 of them, ml

  // --- Columns of each run, for readers of a family ---------------------------
  Tab<integer, 1, kMaxRuns> run_first, run_count;  // first column and number of curves of run r
  integer runs_done = 0;
};

struct SimulationState {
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

  // --- Titration sweep ----------------------------------------------------------
  SweepState sweep;
};

}  // namespace kx
