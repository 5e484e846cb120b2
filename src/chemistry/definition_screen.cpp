#include "chemistry/definition_screen.h"

#include <string>

#include "chemistry/database.h"
#include "chemistry/model.h"
#include "chemistry/names.h"
#include "chemistry/new_product.h"
#include "chemistry/picker.h"
#include "frame/startup.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace kx {
namespace {


void At(int x, int y, std::string_view s) {
  GotoXY(x, y);
  Write(s);
}

void Bell() { Write("\a"); }

// First column after the panel lines: the right edge of the vessel boxes. An
// entry echoes every key, so whatever a long one covered from there on is put
// back when it ends.
constexpr int kPanelEdge = 28;

// --- Lines of the vessel panel ------------------------------------------
// With b burette products and n products in all: 1..2b the burette products
// (name, concentration), 2b + 1 VM, 2b + 2..2n + 1 the beaker products,
// 2n + 2 VO.

int VmLine() { return 2 * NRT + 1; }
int VoLine() { return 2 * NCTD + 2; }

int RowOf(int line) { return line <= VmLine() ? line + 4 : line - 2 * NCTD + 18; }

bool IsProductLine(int line) { return (line >= 1 && line <= 2 * NRT) || (line > VmLine() && line < VoLine()); }

// Name line, as opposed to concentration line (for product lines only).
bool IsNameLine(int line) { return line <= 2 * NRT ? line % 2 == 1 : (line - 2 * NRT) % 2 == 0; }

// SELPROD number of the product shown on a product line (0 for any other
// line); the product is copied into PRODUITV.
int ProductOfLine(int line) {
  if (!IsProductLine(line)) return 0;
  const bool burette = line <= 2 * NRT;
  const int k = burette ? (line - 1) / 2 + 1 : (line - VmLine() - 1) / 2 + 1;
  int seen = 0;
  for (int a = 1; a <= NCTD; ++a) {
    if ((SELPROD[a].CV > 0) == burette) continue;
    if (++seen == k) {
      PRODUITV = SELPROD[a];
      return a;
    }
  }
  return 0;
}

// --- Drawing ----------------------------------------------------------------

void DrawHeader(bool current) {
  INVERSE(current);
  CADRE(7, 1, 31, 3, "");
  INVERSE(false);
  At(8, 2, TMM[9]);
  static constexpr int kWordX[4] = {0, 8, 15, 21};
  if (defs_option >= 1 && defs_option <= 3) {
    if (current) SINVERSE();
    At(kWordX[defs_option], 2, TMC[19 + defs_option - 1]);
    INVERSE(false);
  }
  CADRE(48, 1, 60, 3, TMC[18]);
  At(49, 2, " 0   1   2 ");
  if (FILTRE >= 0 && FILTRE <= 4) {
    INVERSE(true);
    At(49 + FILTRE * 2, 2, FILTRE == 0 ? std::string(" 0 ") : " " + std::to_string(RoundInt(FILTRE / 2.0)) + " ");
    INVERSE(false);
  }
}

void DrawLine(int line, bool current) {
  if (line == 0) {
    DrawHeader(current);
    return;
  }
  if (current)
    SINVERSE();
  else
    INVERSE(false);
  const int y = RowOf(line);
  std::string text;
  if (line == VmLine())
    text = "vm =" + TRAITE(VM, 7) + " ml ";
  else if (line == VoLine())
    text = "vo =" + TRAITE(VO, 7) + " ml ";
  else if (int p = ProductOfLine(line); p > 0)
    text = IsNameLine(line) ? "  " + SELPROD[p].CNOM + "  " : "c=" + TRAITE(SELPROD[p].CC, 7) + " mol/l";
  // A number wider than its 7 columns must not cover the box edge at column 28.
  if (text.size() > 15) text.resize(15);
  At(13, y, text);
  INVERSE(false);
}

void DrawVessels(bool burette_inverse, bool beaker_inverse) {
  INVERSE(burette_inverse);
  BURETTE();
  INVERSE(beaker_inverse);
  BECHER();
  INVERSE(false);
}

void DrawAllLines() {
  for (int line = 1; line <= VoLine(); ++line) DrawLine(line, false);
}

void ClearArea(int x1, int y1, int x2, int y2) {
  INVERSE(false);
  Window(x1, y1, x2, y2);
  ClrScr();
  Window(1, 1, 80, 25);
}

void ClearPanel() { ClearArea(1, 4, 28, 21); }

void DrawCatalogueBox(bool picking) {
  INVERSE(picking);
  CADRE(30, 4, 78, 21, picking ? TMM[14] : TMM[10]);
  INVERSE(false);
}

// --- The screen -------------------------------------------------------------

class DefinitionScreen {
 public:
  void Run();

 private:
  void Up();
  void Down();
  void SetOption(int option);
  void GoToHeader();
  void Command();
  void Accept();
  void Reset();
  void Leave();
  void AddProduct();
  void AddNewProduct();
  void AddCatalogueProduct(const INPROD& entry);
  void AskNewConcentration();
  void EditLine(char key);
  void EditVolume(double& volume, int y, bool burette, char key);
  void EditConcentration(int p, char key);
  void EditName(int p, char key);
  void DeleteProduct(int p);
  void Highlight() { DrawLine(defs_line, true); }

  CatalogueGrid grid_{};
};

void DefinitionScreen::Run() {
  if (PP) IDS = false;
  INVERSE(false);
  ClrScr();
  BUR = false;
  defs_line = PP ? VoLine() : 0;
  defs_option = 4;  // no command word while the header is first drawn
  DrawVessels(false, PP);
  DrawAllLines();
  if (PP) DrawHeader(false);
  defs_option = 1;
  DrawCatalogueBox(false);
  BuildCatalogueGrid(grid_);
  ShowCatalogueRows(grid_);
  Highlight();
  MES(PP ? TML[13] : TML[14]);

  do {
    // KEPT: keys are dispatched on their codes, so a typed capital H, P, I,
    // Q, K, M or S acts as the key whose scan code it shares, and Home or
    // End (G, O) start an edit like the letters.
    CHL = CAR();
    const bool header = defs_line == 0;
    switch (CHL) {
      case 'H':
        Up();
        break;
      case 'P':
        Down();
        break;
      case 'I':
        Up();
        Up();
        break;
      case 'Q':
        Down();
        Down();
        break;
      case 'K':
        if (header) SetOption(std::max(defs_option - 1, 1));
        break;
      case 'M':
        if (header)
          SetOption(std::min(defs_option + 1, 6));
        else
          AddProduct();
        break;
      case key::CR:
        if (header && defs_option <= 3)
          Command();
        else
          GoToHeader();
        break;
      case key::ESC:
        Leave();
        break;
      case 'S':
      case key::BS:
        PBNOUV = true;
        // On the header there is no product to delete.
        if (!header)
          if (int p = ProductOfLine(defs_line); p > 0) DeleteProduct(p);
        break;
      case ';':
        break;  // help: CAR has already called it
      default:
        // A text key edits the current panel line; the header has none.
        if (CHL >= 40 && CHL <= 122 && !header) EditLine(CHL);
        break;
    }
  } while (CHL != key::CR);
  LEGENDER();
}

void DefinitionScreen::Up() {
  PBNOUV = true;
  if (defs_line == 0) return;
  DrawLine(defs_line, false);
  --defs_line;
  if (defs_line == 0) {
    INVERSE(false);
    BURETTE();
  }
  if (defs_line == VmLine()) {
    DrawVessels(true, false);
    BUR = true;
  }
  Highlight();
}

void DefinitionScreen::Down() {
  PBNOUV = true;
  if (defs_line >= VoLine()) return;
  DrawLine(defs_line, false);
  ++defs_line;
  if (defs_line == 1) {
    INVERSE(true);
    BURETTE();
    INVERSE(false);
    BUR = true;
    defs_option = 1;
  }
  if (defs_line == VmLine() + 1) {
    DrawVessels(false, true);
    BUR = false;
  }
  Highlight();
}

void DefinitionScreen::SetOption(int option) {
  defs_option = static_cast<integer>(option);
  if (defs_option >= 4) FILTRE = static_cast<integer>((defs_option - 4) * 2);
  DrawHeader(true);
}

void DefinitionScreen::GoToHeader() {
  DrawLine(defs_line, false);
  DrawVessels(false, false);
  defs_option = 1;
  defs_line = 0;
  CHL = ' ';
  Highlight();
}

void DefinitionScreen::Command() {
  switch (defs_option) {
    case 1:
      Accept();
      break;
    case 2:
      Reset();
      break;
    default:
      Leave();
      break;
  }
}

void DefinitionScreen::Accept() {
  bool complete = true;
  if (NRT < 1) {
    Bell();
    MES(TML[11]);
    complete = false;
  }
  if (NCTD - NRT < 1) {
    Bell();
    MES(TML[12]);
    complete = false;
  }
  if (VO == 0 || VM == 0) {
    Bell();
    MES(TMM[15]);
    complete = false;
  }
  if (complete) {
    IDS = true;
    CHL = key::CR;
  } else {
    CHL = ' ';
  }
}

void DefinitionScreen::Reset() {
  const integer curves = EXNCOURBE;
  INITIALISE();
  EXNCOURBE = curves;
  CHL = ' ';
  defs_option = 1;
  DrawHeader(false);
  DrawVessels(false, true);
  DrawAllLines();
  defs_line = VoLine();
  BUR = false;
  Highlight();
  MES(TML[9]);
}

void DefinitionScreen::Leave() {
  CHL = key::CR;
  IDS = false;
  INVERSE(false);
  ClrScr();
}

void DefinitionScreen::AddProduct() {
  if (NCTD >= 6) {
    RefuseSeventhProduct();
    return;
  }
  DrawCatalogueBox(true);
  PRODUIT = PRODUIT0;
  int column = 1, row = 1;
  if (PickFromCatalogue(grid_, column, row)) {
    const INPROD entry = grid_[column + 4 * (row - 1)];
    if (entry.CIND == 255)
      AddNewProduct();
    else if (entry.CIND > 0)
      AddCatalogueProduct(entry);
  }
  DrawCatalogueBox(false);
  Highlight();
}

void DefinitionScreen::AddNewProduct() {
  AJOUTE();
  if (PRODUIT.CIND > 0) {
    SELPROD[NCTD] = PRODUIT;
    TRANSF(true);
    BUR = !(PRODUIT.CV > 0);
  }
  ClearArea(1, 4, 80, 22);
  MES(TML[5]);
  DrawVessels(BUR, !BUR);
  DrawAllLines();
  // The last product of the vessel; with none, the vessel's volume line, so
  // that the cursor stays in the vessel BUR names.
  const int burette_products = NRT, beaker_products = NCTD - NRT;
  if (BUR)
    defs_line = static_cast<integer>(burette_products > 0 ? 2 * NRT : VmLine());
  else
    defs_line = static_cast<integer>(beaker_products > 0 ? 2 * NCTD + 1 : VoLine());
  DrawCatalogueBox(false);
  ShowCatalogueRows(grid_);
}

void DefinitionScreen::AddCatalogueProduct(const INPROD& entry) {
  ++NCTD;
  ++NCT;
  if (BUR) ++NRT;
  PRODUIT = PRODUIT0;
  PRODUIT.CIND = entry.CIND;
  PRODUIT.CNOM = entry.CNOM;
  PRODUIT.CIAB = entry.CIAB;
  PRODUIT.CJAB = entry.CJAB;
  PRODUIT.CIPR = entry.CIPR;
  PRODUIT.CJPR = entry.CJPR;
  PRODUIT.CCOND = entry.CCOND;
  PRODUIT.CEPS = entry.CEPS;
  PRODUIT.CV = BUR ? 0 : VO;
  // Shown in its vessel while its concentration is asked; taken back if 0.
  SELPROD[NCTD] = PRODUIT;
  ClearPanel();
  DrawVessels(BUR, !BUR);
  DrawAllLines();
  defs_line = static_cast<integer>(BUR ? 2 * NRT - 1 : 2 * NCTD);
  Highlight();
  AskNewConcentration();
  if (PRODUIT.CC == 0) {
    PRODUIT = PRODUIT0;
    SELPROD[NCTD] = PRODUIT0;
    --NCTD;
    --NCT;
    if (BUR) --NRT;
    ClearPanel();
    DrawVessels(true, false);
    DrawAllLines();
    defs_line = 1;
    BUR = true;
  } else {
    SELPROD[NCTD] = PRODUIT;
    TRANSF(false);
  }
}

void DefinitionScreen::AskNewConcentration() {
  DrawCatalogueBox(false);
  DrawLine(defs_line, false);
  ++defs_line;
  const int y = RowOf(defs_line);
  do {
    MES(TMM[11]);
    SINVERSE();
    At(13, y, "c =       mol/l");
    GotoXY(16, y);
    const SavedTail tail(kPanelEdge, y);
    LIRER(PRODUIT.CC, ' ');
    tail.Restore();
    INVERSE(false);
    if (PRODUIT.CC > 1) {
      MES(TML[1]);
      if (IsNoAnswer(CARNOTF1())) PRODUIT.CC = 0;
    }
  } while (PRODUIT.CC < 0);
  MES(TML[5]);
}

void DefinitionScreen::EditLine(char key) {
  if (defs_line == VmLine()) {
    EditVolume(VM, 2 * NRT + 5, true, key);
  } else if (defs_line == VoLine()) {
    EditVolume(VO, 20, false, key);
  } else if (int p = ProductOfLine(defs_line); p > 0) {
    if (IsNameLine(defs_line))
      EditName(p, key);
    else
      EditConcentration(p, key);
  }
}

void DefinitionScreen::EditVolume(double& volume, int y, bool burette, char key) {
  char first = key;
  for (;;) {
    SINVERSE();
    At(17, y, "       ");
    GotoXY(18, y);
    const SavedTail tail(kPanelEdge, y);
    LIRER(volume, first);
    tail.Restore();
    INVERSE(false);
    Highlight();
    if (volume > 100) {
      Bell();
      MES(TML[10]);
      const char answer = CARNOTF1();
      // KEPT: after the beaker volume the question stays on the status line.
      if (burette) MES(TML[9]);
      if (IsNoAnswer(answer)) volume = -1;
    }
    if (volume > 0) break;
    first = ' ';
  }
}

void DefinitionScreen::EditConcentration(int p, char key) {
  PRODUIT = SELPROD[p];
  PRODUIT.CC = -PRODUIT.CC;
  CHARGECONC(p);
  const int y = RowOf(defs_line);
  char first = key;
  do {
    SINVERSE();
    At(15, y, "       ");
    GotoXY(15, y);
    const SavedTail tail(kPanelEdge, y);
    LIRER(PRODUIT.CC, first);
    tail.Restore();
    INVERSE(false);
    SELPROD[p] = PRODUIT;
    if (PRODUIT.CC > 1) {
      Bell();
      MES(TML[1]);
      if (IsNoAnswer(CARNOTF1()))
        PRODUIT.CC = -1;
      else
        MES(TML[5]);
    }
    Highlight();
    first = ' ';
  } while (PRODUIT.CC < 0);
  if (PRODUIT.CC > 0) {
    CHARGECONC(p);
    SELPROD[p] = PRODUIT;
    Highlight();
  } else {
    DeleteProduct(p);
  }
}

void DefinitionScreen::EditName(int p, char key) {
  std::string name;
  SINVERSE();
  const int y = RowOf(defs_line);
  GotoXY(15, y);
  // Backspace does not redraw the field, so a name typed again is echoed
  // after the old one, past the panel.
  const SavedTail tail(kPanelEdge, y);
  auto take = [&](char c) {
    // Only the kept characters are echoed, so the box edge stays intact.
    if (name.size() < 11) {
      name.push_back(c);
      WriteChar(c);
    }
  };
  take(key);
  for (;;) {
    const char c = ReadKey();
    const auto u = static_cast<unsigned char>(c);
    if (c == key::BS) {
      name.clear();  // KEPT: the field is not redrawn
      continue;
    }
    // A blank, Enter or the first byte of an extended key ends the name;
    // the scan code stays queued and acts as a command.
    if (u <= 32) break;
    if (u >= 127) continue;
    take(c);
  }
  tail.Restore();
  INVERSE(false);
  name.resize(11, ' ');
  SELPROD[p].CNOM = name;
  Highlight();
}

void DefinitionScreen::DeleteProduct(int p) {
  SUPPRESS(p);
  ClearPanel();
  DrawVessels(true, false);
  DrawAllLines();
  defs_line = 1;
  BUR = true;
  Highlight();
}

}  // namespace

void DEFS() {
  DefinitionScreen screen;
  screen.Run();
}

}  // namespace kx
