#include "chemistry/new_product.h"

#include "frame/state.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/system.h"

namespace kx {
namespace {

const char* const kBlanks11 = "           ";

void At(int x, int y, std::string_view s) {
  GotoXY(x, y);
  Write(s);
}

std::string Rule38() { return std::string(38, '\xC4'); }  // ─

void BlankFrom20(int y) { At(20, y, std::string(40, ' ')); }

// Reads the second byte of an extended key if it is there.
void DropScanCode() {
  if (KeyPressed()) ReadKey();
}

// Name entry on eleven dots in status-line colours. Returns false when Esc
// cancels the dialog; the name comes back padded with blanks to 11.
bool ReadName(int x, int y, ST11& out) {
  std::string name;
  auto show = [&] {
    SINVERSE();
    At(x, y, "...........");
    At(x, y, name);
  };
  show();
  while (name.size() < 11) {
    char c = ReadKey();
    auto u = static_cast<unsigned char>(c);
    if (c == 0) {
      // An extended key is not a character of the name: its scan code
      // would otherwise be typed as a letter.
      DropScanCode();
      continue;
    }
    if (c == key::CR) break;
    if (c == key::ESC) {
      INVERSE(false);
      out = kBlanks11;
      return false;
    }
    if (c == key::BS) {
      if (!name.empty()) {
        name.pop_back();
        show();
      }
      continue;
    }
    if (u >= 33 && u <= 126) {
      name.push_back(c);
      WriteChar(c);
    }
  }
  INVERSE(false);
  name.resize(11, ' ');
  out = name;
  return true;
}

// A choice between two words shown side by side; the chosen one in reverse
// video. Left or Right exchanges, Enter confirms; false on Esc.
bool ChooseBetween(int x1, std::string_view w1, int x2, std::string_view w2, int y, bool& first) {
  for (;;) {
    INVERSE(first);
    At(x1, y, w1);
    INVERSE(!first);
    At(x2, y, w2);
    INVERSE(false);
    char c = CAR();
    if (c == 'K' || c == 'M') first = !first;
    if (c == key::CR) return true;
    if (c == key::ESC) return false;
  }
}

// The dialog itself; false when it was cancelled.
bool Dialog() {
  // 2. The frame.
  Window(19, 7, 61, 13);
  ClrScr();
  Window(1, 1, 80, 25);
  MES(TML[2]);
  INVERSE(true);
  CADRE(19, 7, 61, 13, TMM[8]);
  INVERSE(false);
  At(21, 8, TMM[1]);
  At(21, 9, Rule38());
  At(21, 10, TMM[2]);
  At(21, 11, Rule38());
  At(21, 12, TMM[3]);

  // 3. Name.
  At(38, 8, kBlanks11);
  if (!ReadName(38, 8, NOM1)) return false;
  PRODUIT.CNOM = NOM1;
  At(38, 8, PRODUIT.CNOM);

  // 4. Vessel.
  bool beaker = true;
  if (!ChooseBetween(38, TMC[9], 48, TMC[10], 10, beaker)) return false;
  At(21, 10, std::string(38, ' '));
  At(21, 10, TMM[2]);
  At(38, 10, beaker ? TMC[9] : TMC[10]);

  // 5. Concentration, confirmed above 1 mol/l; 0 cancels.
  do {
    SINVERSE();
    At(38, 12, TMM[4]);
    GotoXY(38, 12);
    LIRER(PRODUIT.CC, ' ');
    INVERSE(false);
    if (PRODUIT.CC > 1) {
      MES(TML[1]);
      if (IsNoAnswer(CAR())) PRODUIT.CC = -1;
      MES(TML[2]);
    }
  } while (PRODUIT.CC < 0);
  if (PRODUIT.CC == 0) return false;

  // 6. Summary.
  const std::string short_name = ShortName(PRODUIT.CNOM);
  for (int y = 8; y <= 12; ++y) BlankFrom20(y);
  At(21, 8, short_name + " " + TRAITE(PRODUIT.CC, 7) + TMC[11] + (beaker ? TMC[12] : TMC[13]));
  At(21, 9, Rule38());
  At(26, 10, short_name + TMM[5]);
  At(26, 11, TMM[6]);

  // 7. Acid-base property or none.
  bool acid_base = true;
  if (!ChooseBetween(43, TMC[14], 51, TMC[15], 11, acid_base)) return false;
  if (acid_base) {
    PRODUIT.CIAB = 250;

    // 8. Protons carried, 0..4 with wrap-around.
    for (int y = 10; y <= 12; ++y) BlankFrom20(y);
    const int d = 11 - static_cast<int>(short_name.size());
    At(21, 10, short_name);
    At(33 - d, 10, TMM[7]);
    int p = 0;
    for (;;) {
      At(48 - d, 10, "0 1 2 3 4 H+");
      INVERSE(true);
      At(48 - d + 2 * p, 10, std::to_string(p));
      INVERSE(false);
      char c = CAR();
      if (c == 'K') p = p == 0 ? 4 : p - 1;
      if (c == 'M') p = p == 4 ? 0 : p + 1;
      if (c == key::CR) break;
      if (c == key::ESC) return false;
    }
    PRODUIT.CJAB = static_cast<byte>(p);

    // 9. Name of the base form.
    if (p > 0) {
      At(21, 11, TMC[16] + short_name + " - " + std::to_string(p) + "H+ : ");
      if (!ReadName(49, 11, NOM2)) return false;
    } else {
      NOM2 = PRODUIT.CNOM;
    }

    // 10. Up to four pK values.
    BlankFrom20(11);
    At(30, 11, TMC[17] + ShortName(NOM2) + " :");
    MES(TML[4]);
    while (NPK < 4) {
      const int x = 21 + 10 * NPK;
      INVERSE(true);
      At(x, 12, "pK" + std::to_string(NPK + 1) + "=");
      char c = ReadKey();
      if (c == 0) {
        // An arrow or function key starts no value.
        DropScanCode();
        INVERSE(false);
        continue;
      }
      if (c == key::CR) {
        INVERSE(false);
        break;
      }
      if (c == key::ESC) {
        INVERSE(false);
        return false;
      }
      ++NPK;
      do {
        GotoXY(x + 4, 12);
        LIRER(PK[NPK], c);
      } while (!(PK[NPK] >= 0 && PK[NPK] < 20));
      INVERSE(false);
      // The value goes right after "pKn=" so that no digit is hidden under
      // the label.
      At(15 + 10 * NPK, 12, TRAITE(PK[NPK], 6));
      At(11 + 10 * NPK, 12, "pK" + std::to_string(NPK) + "=");
    }

    // 11. Keep the values strictly between 0 and 30, decreasing, distinct.
    Tab<double, 1, 4> kept{};
    int n = 0;
    double below = 30;
    for (;;) {
      bool found = false;
      double best = 0;
      for (int i = 1; i <= 4; ++i)
        if (PK[i] > 0 && PK[i] < below && (!found || PK[i] > best)) {
          best = PK[i];
          found = true;
        }
      if (!found) break;
      kept[++n] = best;
      below = best;
    }
    PK = kept;
    NPK = static_cast<integer>(n);
    if (NPK == 0 || NPK < PRODUIT.CJAB) {
      MES(TML[3]);
      CAR();
      return false;
    }
  } else {
    PRODUIT.CIAB = 0;
    NOM2 = NOM1;
  }

  // 12. Counted in the system.
  ++NCT;
  ++NCTD;
  if (beaker) {
    PRODUIT.CV = VO;
    BUR = false;
  } else {
    ++NRT;
    PRODUIT.CV = 0;
    BUR = true;
  }
  PRODUIT.CIND = 254;
  return true;
}

void Reset() {
  PRODUIT = PRODUIT0;
  NPK = 0;
  for (int i = 1; i <= 4; ++i) PK[i] = 0;
  NOM1 = kBlanks11;
  NOM2 = kBlanks11;
}

}  // namespace

std::string ShortName(std::string_view name) {
  auto blank = name.find(' ');
  return std::string(name.substr(0, blank));
}

bool IsNoAnswer(char key) {
  if (TMC[94].empty()) return false;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return up(key) == up(TMC[94][1]);
}

void RefuseSeventhProduct() {
  MES(TMM[16]);
  Write("\a");
  Delay(1000);
}

void AJOUTE() {
  Reset();
  if (NCTD >= 6) {
    // The product table has six slots; the callers refuse before this.
    RefuseSeventhProduct();
    return;
  }
  if (!Dialog()) Reset();
  MES("");
}

}  // namespace kx
