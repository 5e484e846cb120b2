#include "simulation/program_solver.h"

#include "chemistry/names.h"

namespace kx {
namespace {

// The empty system, as the program starts with it (the volumes, PKI and
// the buffer are left as they are).
void EmptyModel() {
  ChemicalModel& m = g_state.frame.model;
  const ChemicalModel kept = m;
  m = ChemicalModel{};
  m.NH = kept.NH;
  m.PKI = kept.PKI;
  m.VO = kept.VO;
  m.VM = kept.VM;
  m.TAMPON = kept.TAMPON;
  m.PHTAMPON = kept.PHTAMPON;
  m.PABSEUL = kept.PABSEUL;
  for (int k = 1; k <= 6; ++k) {
    PSNOM[k] = "           ";
    SELPROD[k] = PRODUIT0;
    PASSAGE[k].fill(0);
  }
  NCTD = NRT = 0;
  NCR = 1;
  LEGENDE = "";
}

}  // namespace

bool LoadSystem(const SystemSpec& spec, std::string& error) {
  ChemicalModel model;
  ConstituentNames names;
  const bool ok = BuildModel(spec, model, names, error);
  EmptyModel();
  if (!ok) return false;
  model.NH = NH;
  g_state.frame.model = model;
  PSNOM = names;
  PBNOUV = true;
  CHARGENOM();
  return true;
}

}  // namespace kx
