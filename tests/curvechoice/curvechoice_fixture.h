// Fixture of the curve selection tests: colours, axis titles and the
// messages the form names, set directly, and small chemical systems.
#pragma once

#include <string>

#include "curvechoice/curve_choice.h"
#include "frame/state.h"
#include "platform/cp437.h"
#include "support/program_test.h"

namespace kx {

// "key key key ..." n times, for the scripts.
std::string Rep(const char* key, int n);

class CurveChoiceTest : public ProgramTest {
 protected:
  // Attributes of the three colour pairs with the colours set below.
  static constexpr std::uint8_t kNormal = 0x17, kReverse = 0x71, kStatus = 0x31;

  void SetUp() override;

  // Acid H2A (base form A-, two pKa), metal M2+ and ligand L (one pKa), with
  // the complexes MA, ML and M(OH): species list positions
  //   1 H+  2 HO-  3 A-  4 HA  5 H2A  6 M2+  7 L  8 HL  9 MA  10 ML  11 MOH.
  void ThreeConstituents();
  // One acid only (no complex, no precipitate): the buffer row is never offered.
  void OneAcid();

  // Runs the form on the scripted keys; the run ends when the keys are used up.
  void Form(const std::string& keys);
};

}  // namespace kx
