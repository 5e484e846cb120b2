// Dialogs of the curve selection form: the constant term and the species
// coefficients of the linear combination and the potential, the conductance
// weights, the family of curves and the buffer pH.
#pragma once

#include <string>

namespace kx {

// Constant term of quantity 7 (c.l.C) or 8 (E): COEFF[1..45] := 0, reads
// COEFF[45] (|value| < 100000), shows the formula, then activates the
// species column of the form and waits for a key (left queued).
void AskConstantTerm(int quantity);
// Coefficient of the marked species i for quantity 7 or 8: reads COEFF[i]
// (|value| < 100000), shows the formula, waits for a key (left queued).
void AskSpeciesCoefficient(int quantity, int species);
// Conductance weights for slot s: marks in CHESP[.][s] the base forms, their
// protonated forms and the complexes, with COEFF the absolute charges
// (H+ 5, HO- 3).
void ComputeConductanceWeights(int slot);
// Text of the linear combination (kind 1) or the potential (kind 2) that
// COEFF describes; at most 160 characters (CP437).
std::string FormulaText(int kind);
// Family of curves: resets every increment, reads NCR (1..19), then either
// the concentration and volume increments table ("c" or "C") or the
// conditions editor in its increments mode; redraws the whole form.
void FamilyDialog();
// Buffer pH: reads PHTAMPON (0 < pH < 14) and marks it as asked.
void AskBufferPh();

}  // namespace kx
