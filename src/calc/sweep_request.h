// The calculator's sweep mode on the titration library: the "sweep" section
// of the input read into a library request (adaptive volumes), and the
// computed runs written as CSV.
//
// The section is the JSON text of an object:
//   "y1": {"quantity": Q, "species": [names]}   left ordinate (required)
//   "y2": {...}                                 right ordinate (on the left
//                                               when it repeats y1's quantity)
//   "x":  {"quantity": Q, "species": [names]}   abscissa, "v" when absent
//   "coefficients": {"constant": a, name: c, ...}   for "c.l.C" and "E"
//   "increments": {"DVO": d, "DVM": d, "DCINI": {component: d},
//                  "DCTIT": {component: d}, "DPKA": {constituent: [d, ..]},
//                  "DPKD": [d, ..], "DPKS": [d, ..]}  per run of a family
// Q is 1..10 or one of "%", "pH", "C", "-log(c)", "S", "-log(S)", "c.l.C",
// "E", "G", "v"; names are the species names as the program gives them
// ("H+", "HO-", "NH3", "(H+)NH3", ...), components "H+", "HO-" or a
// constituent.
#pragma once

#include <string>
#include <string_view>

#include "titration/titration.h"

namespace kx {

// Reads the section's text and the number of runs (1..19) into request:
// its form here (fields, types, quantity names); what depends on the
// system (species, components, the increments' bounds) the library checks
// when it computes. False, with a French message naming the field, on a
// bad section.
bool ReadSweepRequest(std::string_view json_text, int runs, titration::Request& request, std::string& error);

// The runs as CSV: per run an abscissa column, then one column per curve,
// named as the library names them (quantity, then species; " #r" after
// each name in a family), a point per line; a shorter run leaves its cells
// empty.
std::string SweepTable(const titration::Result& result, int runs);

// The volumes where no solve converged, even from scratch (they are in no
// curve), one French line each ("pas de convergence à v = ... ml (point non
// écrit)"), the ones beyond the eighth counted on a last line; empty when
// every point converged.
std::string SweepFailureLines(const titration::Result& result);

}  // namespace kx
