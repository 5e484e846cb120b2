/*
 * Builds the table of species names from the model's stoichiometry and the constituents' names.
 * NameSpecies blanks every slot, then fills the ones the model uses. Complex and precipitate names
 * are assembled as free text and go through CompactName, the others straight through Pad20.
 */
#include "titration/species_names.h"

#include <cstdlib>

namespace kx {
namespace {

std::string Pad20(std::string s) {
  if (s.size() < 20) s.append(20 - s.size(), ' ');
  return s;
}

// The cast keeps CP437 bytes above 127 from counting as negative, and so as blanks, where char is
// signed.
bool AboveBlank(char c) { return static_cast<unsigned char>(c) > 32; }

}  // namespace

std::string CountText(int n) {
  // Names built from the databases only need 1..6; the conditions editor
  // allows complex coefficients up to 19, written in full.
  return std::to_string(n);
}

std::string CompactName(std::string_view text) {
  std::string out;
  // Blanks count towards the 25 characters read but not towards the 20 kept.
  for (std::size_t i = 0; i < text.size() && i < 25 && out.size() < 20; ++i)
    if (AboveBlank(text[i])) out.push_back(text[i]);
  return Pad20(out);
}

std::string StripCharge(std::string_view name) {
  std::string s(name.substr(0, name.find(' ')));
  if (s.empty() || (s.back() != '+' && s.back() != '-')) return s;
  s.pop_back();
  if (!s.empty() && s.back() >= '1' && s.back() <= '6') s.pop_back();
  if (!s.empty() && s.back() == ')') {
    s.pop_back();
    if (!s.empty() && s.front() == '(') s.erase(0, 1);
  }
  return s;
}

void NameSpecies(const ChemicalModel& model, const ConstituentNames& PSNOM, SpeciesNameTable& CTNOM) {
  for (int s = 1; s <= 50; ++s) CTNOM[s] = Pad20("");
  CTNOM[1] = Pad20("H+");
  CTNOM[2] = Pad20("HO-");
  for (int k = 1; k <= model.NCT; ++k) {
    int s = 5 * k - 2;
    const std::string name = PSNOM[k].str();
    CTNOM[s] = Pad20(name);
    for (int a = model.PNPK[k]; a >= 1; --a) {
      // A skipped entry takes no slot, so the forms stay contiguous, as BuildPlotSelection
      // expects. The proton count follows a: with PNPK 3, a = 2 gives "(H+)2".
      if (!(model.PPKA[k][a] > 0)) continue;
      ++s;
      if (a == model.PNPK[k])
        CTNOM[s] = Pad20("(H+)" + name);
      else
        CTNOM[s] = Pad20("(H+)" + CountText(model.PNPK[k] - a + 1) + name);
    }
  }
  for (int c = 1; c <= model.NCPLX; ++c) {
    std::string text;
    // Row 1 holds the proton term, negative for HO-: -2 gives "(HO-)2". Constituent k is in row k
    // + 1.
    int n = model.PXST[1][c];
    if (n != 0) {
      text = n < 0 ? "(HO-)" : "(H+)";
      if (std::abs(n) != 1) text += CountText(std::abs(n));
    }
    for (int k = 1; k <= model.NCT; ++k) {
      int m = model.PXST[k + 1][c];
      if (m <= 0) continue;
      if (m == 1)
        text += PSNOM[k].str();
      else
        text.append("(").append(PSNOM[k].view()).append(")").append(CountText(m));
    }
    CTNOM[32 + c] = CompactName(text);
  }
  for (int p = 1; p <= model.NPR; ++p) {
    std::string text;
    int n = model.PXPR[1][p];
    if (n == -1)
      text = "HO";
    else if (n == 1)
      text = "H";
    else if (n < -1)
      text = "(HO)" + CountText(-n);
    else if (n > 1)
      text = "H" + CountText(n);
    for (int k = 1; k <= model.NCT; ++k) {
      int m = model.PXPR[k + 1][p];
      if (m <= 0) continue;
      // Charges are left out of precipitates: n = -3 with one Fe3+ gives "((HO)3Fe)s".
      std::string stripped = StripCharge(PSNOM[k].view());
      if (m == 1)
        text += stripped;
      else
        text.append("(").append(stripped).append(")").append(CountText(m));
    }
    CTNOM[44 + p] = CompactName("(" + text + ")s");
  }
}

}  // namespace kx
