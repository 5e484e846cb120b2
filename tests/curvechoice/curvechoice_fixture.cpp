/*
 * Prepares the global state the curve selection tests start from and plays key scripts through the
 * form. The setup fixes colours and texts but loads no chemistry, so a test that needs
 * constituents loads one of the two systems before starting the form. Results are then read from
 * the globals and the screen.
 */
#include "curvechoice_fixture.h"

namespace kx {

void CurveChoiceTest::SetUp() {
  ProgramTest::SetUp();
  // The attribute constants in the header depend on these three colours: 7 on 1 is 0x17, its
  // reverse 0x71, and 1 on 3 is 0x31.
  CHOICOUL[1] = 7;
  CHOICOUL[4] = 3;
  CHOICOUL[5] = 1;
  PAR[13] = 1;  // full quantity list
  static const char* const titles[11] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                                         " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
  for (int q = 1; q <= 11; ++q) AXY[q] = titles[q - 1];
  TMC[24] = "Axe Y1";
  TMC[25] = "Axe Y2";
  TMC[26] = "Axe X";
  TMC[27] = "Simple";
  TMC[28] = "Superposer";
  TMC[29] = "Famille";
  TMC[30] = "Tampon";
  TMC[31] = "Sans tampon";
  TMC[32] = "Confirmer";
  TMC[33] = "Annuler";
  TMC[34] = "pH tampon";
  TMC[35] = "Becher";
  TMC[36] = "Burette";
  TMC[91] = "Esp.";
  TMM[20] = "Mode";
  TMM[21] = " : choix incompatible";
  TMM[22] = "Famille de courbes";
  TMM[23] = "Nombre de courbes";
  TMM[24] = "C : concentrations";
  TMM[25] = "Autre : constantes";
  TMM[26] = "Votre choix";
  TMM[27] = Cp437("Incréments");
  TMM[28] = "Axes";
  TML[18] = "Fleches, nombre, Entree";
  TML[20] = "Coefficients deja pris";
  TML[21] = "Terme constant de la combinaison";
  TML[22] = "Choisir les especes";
  TML[23] = "Terme constant du potentiel";
  TML[24] = "Grandeurs";
  TML[25] = "Aucune courbe a superposer";
  TML[26] = "Ordonnee ou abscisse manquante";
  TML[27] = "Abscisse des courbes tracees : ";
  TML[28] = "Grandeurs non superposables";
  TML[29] = "Une touche pour continuer";
}

void CurveChoiceTest::ThreeConstituents() {
  NCT = 3;
  PSNOM[1] = "A-         ";
  PSNOM[2] = "M2+        ";
  PSNOM[3] = "L          ";
  PNPK[1] = 2;
  PPKA[1][1] = 3;
  PPKA[1][2] = 7;
  PNPK[3] = 1;
  PPKA[3][1] = 9;
  NCPLX = 3;
  // Row 1 of PXST counts H+ and row k + 1 counts constituent k, so MA fills rows 2 and 3.
  PXST[2][1] = 1;  // MA
  PXST[3][1] = 1;
  PPKD[1] = 2;
  PXST[3][2] = 1;  // ML
  PXST[4][2] = 1;
  PPKD[2] = 5;
  // The hydroxide is entered as one H+ removed.
  PXST[1][3] = -1;  // MOH
  PXST[3][3] = 1;
  PPKD[3] = 6;
  for (int k = 4; k <= 6; ++k) PSNOM[k] = "           ";
}

void CurveChoiceTest::OneAcid() {
  NCT = 1;
  PSNOM[1] = "A-         ";
  PNPK[1] = 1;
  PPKA[1][1] = 4.8;
  for (int k = 2; k <= 6; ++k) PSNOM[k] = "           ";
}

void CurveChoiceTest::Form(const std::string& keys) {
  Keys(keys);
  Run(CHCOUR);
}

// Each key is followed by a space, so the result can be joined directly to more keys; n = 0 gives
// an empty string.
std::string Rep(const char* key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(key) + " ";
  return s;
}

}  // namespace kx
