/*
 * Turns the shared model state into display text: species names through NameSpecies, and a legend
 * gathered in one string per vessel.
 */
#include "chemistry/names.h"

#include "frame/textui.h"

namespace kx {
namespace {

bool AboveBlank(char c) { return static_cast<unsigned char>(c) > 32; }

}  // namespace

void CHARGENOM() { NameSpecies(g_state.frame.model, PSNOM, CTNOM); }

void LEGENDER() {
  // With no products the legend stays empty, without even the beaker volume.
  LEGENDE = "";
  if (NCTD <= 0) return;
  std::string beaker, burette;
  for (int i = 1; i <= NCTD; ++i) {
    // KEPT: the work record is left holding the last product.
    PRODUIT = SELPROD[i];
    std::string item;
    // Names are blank-padded to 11; dropping the blanks puts the concentration right after the
    // name.
    for (char c : PRODUIT.CNOM.view())
      if (AboveBlank(c)) item.push_back(c);
    item.append("(").append(TRAITE(PRODUIT.CC, 7)).append("M) ;");
    (PRODUIT.CV > 0 ? beaker : burette) += item;
  }
  LEGENDE = TRAITE(VO, 6) + TMC[7] + " " + beaker + TMC[8] + " " + burette;
}

}  // namespace kx
