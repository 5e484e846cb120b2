// The equilibrium model of a titrated system as the solver reads it: the
// constituents with their acidities, the complexes and precipitates over
// the components, the totals of both vessels, the volumes, and the
// increments of each constant for the runs of a family (run r uses
// P + (r - 1) x D). The program holds its own in the shared state; the
// library builds one per titration.
#pragma once

#include "titration/types.h"

namespace kx {

struct ChemicalModel {
  Tab<Tab<double, 1, 4>, 1, 6> PPKA, DPKA;   // pKa of constituent k, j = 1..PNPK[k], increasing
  Tab<Tab<integer, 1, 12>, 1, 7> PXST;       // coefficient of component r in complex c
  Tab<double, 1, 12> PPKD, DPKD;             // log beta of complex c
  Tab<Tab<integer, 1, 6>, 1, 7> PXPR;        // coefficient of component r in precipitate p
  Tab<double, 1, 6> PPKS, DPKS;              // pKs of precipitate p
  Tab<integer, 1, 6> PNPK;                   // number of acidities of constituent k
  Tab<double, 1, 7> DCINI, DCTIT, PCINI, PCTIT;  // totals of beaker / burette; [1] hydrogen balance
  integer NCT = 0;       // constituents
  integer NPR = 0;       // precipitates
  integer NCPLX = 0;     // complexes
  integer NH = 0;        // protonated forms created (set by PrepareSimulation)
  double PHTAMPON = 0;   // buffer pH
  double PKI = 0;        // pKe
  bool TAMPON = false;   // buffered titration at PHTAMPON
  bool PABSEUL = false;  // only acid-base pairs: the sweep steps the pH
  double VO = 0;         // beaker volume before titration, ml
  double VM = 0;         // largest added volume, ml
  double DVO = 0, DVM = 0;  // increments per run
};

}  // namespace kx
