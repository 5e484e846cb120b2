// The calculator's sweep mode: a titration run through the program's own
// sweep (adaptive steps, refinements, families) and the curve store printed
// as CSV.
//
// The curve choice comes as the JSON text of an object (the "sweep" section
// of the calculator's input):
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

namespace kx {

// Sets CHCOURBE, CHESP, COEFF, NCR (runs, 1..19) and the increments from
// the loaded system and the JSON text. False, with a French message naming
// the field, on a bad choice.
bool ApplySweepChoice(std::string_view json_text, int runs, std::string& error);

// Runs the sweep's computation (the titration library's, without any
// screen) and writes the curve store as CSV into csv: per run an abscissa
// column, then one column per curve, named as the program names them
// (quantity, then species), a point per line. The program's store, axes
// and solver state are left as after a sweep. False, with a message, when
// the sweep could not be completed.
bool SweepCsv(std::string& csv, std::string& error);

// The same through the program's sweep on the machine's graphics screen,
// for the pictures of it (the points are the same).
bool SweepCsvOnScreen(std::string& csv, std::string& error);

// The points of the last sweep that did not converge, even from scratch
// (they are in no curve), one French line each ("pas de convergence à v =
// ... ml"); empty when every point converged.
std::string SweepFailures();

}  // namespace kx
