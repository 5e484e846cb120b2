// The file menu by its keys (save, listing pages, load, superposition
// dialog) and the placing of loaded graphs (superposition rules).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "files_fixture.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/machine.h"

namespace kx {
namespace {

using FileMenu = FilesTest;

// Save to the archive of drive A: with the title typed.
const char* const kSaveArchive = "Enter Enter Enter \"";

TEST_F(FileMenu, SavedGraphLoadsBackThroughTheMenu) {
  StandardGraph(3, 0);
  SmallSystem();
  const auto before = g_state.frame;
  Keys(std::string(kSaveArchive) + "essai\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(ArchiveSize("A:"), 1);

  // A later session: nothing held, no system.
  XE = XEP{}, YE = XEP{}, XEI = XEIP{}, YEI = XEIP{};
  EXNCOURBE = 0, LEGENDE = "", XMAX = 0, CHCOURBE.fill(0);
  SELPROD = Tab<INPROD, 1, 6>{}, VO = 10, NCT = 0;
  // Nothing held: the dialog starts on the format with load chosen; archive,
  // drive A:, first entry; then leave the graph menu.
  Keys("Enter Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(EXNCOURBE, 3);
  EXPECT_EQ(NBCOURBE, 3);
  EXPECT_TRUE(g_state.frame.store.XEI == before.store.XEI);
  EXPECT_TRUE(g_state.frame.store.YEI == before.store.YEI);
  for (int c = 1; c <= 3; ++c)
    for (int j = 3; j <= YEI[2][c] + 2; ++j) {
      EXPECT_NEAR(XE[j][c], before.store.XE[j][c], 250.0 / 20000);
      EXPECT_NEAR(YE[j][c], before.store.YE[j][c], 50.0 / 20000);
    }
  EXPECT_EQ(LEGENDE, "Vo=10 ml  essai");
  EXPECT_EQ(XMAX, 250);
  EXPECT_EQ(CHCOURBE[3], 10);
  EXPECT_EQ(CHCOURBE[1], 2);
  EXPECT_EQ(SELPROD[1].CNOM, "CH3COOH");
  EXPECT_EQ(VO, 20);
  EXPECT_FALSE(CALCULE);
  EXPECT_TRUE(PBNOUV);
}

TEST_F(FileMenu, HelpInTheDriveGroupTypesNoDirectory) {
  StandardGraph(3, 1);
  Keys(std::string(kSaveArchive) + "essai\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(ArchiveSize("A:"), 1);
  EXNCOURBE = 0;
  // Nothing held: load, archive; in the drive group F1 (help, closed),
  // then a directory typed with F1 in the middle; the first entry.
  Keys("Enter F1 Esc \"a\" F1 Esc Backspace Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(EXNCOURBE, 3);
}

TEST_F(FileMenu, ListingOfTwelveEntriesHasThreePagesAndTheMarkStopsAtTheLast) {
  for (int k = 1; k <= 12; ++k) {
    StandardGraph(1, 1);
    LEGENDE = "graphe " + std::to_string(k);
    if (k == 1) {
      Keys(std::string(kSaveArchive) + "g" + std::to_string(k) + "\" Enter \"o\"");
    } else {
      Keys(std::string(kSaveArchive) + "g" + std::to_string(k) + "\" Enter");
    }
    Run([] { FICHIERS(true, true); });
  }
  ASSERT_EQ(ArchiveSize("A:"), 12);
  // Page down three times (the third does nothing), the mark down three
  // times (it stays on row 2, entry 12); new graph; leave.
  Keys("Down Enter Enter Enter PgDn PgDn PgDn Down Down Down Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(LEGENDE, "graphe 12");
  // Page 1, row 2 after coming back up from page 2.
  Keys("Down Enter Enter Enter PgDn PgDn Up Up Up Up Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(LEGENDE, "graphe 7");
}

TEST_F(FileMenu, TextFileSavedAsTypedNameAndLoadedWithTheCodesAsked) {
  StandardGraph(1, 1);
  // Save, ".ASF" format (Down in group 2), drive A:, name TEST.ASF.
  Keys("Enter Down Enter Enter \"TEST.ASF\" Enter");
  Run([] { FICHIERS(true, true); });
  ASSERT_TRUE(std::filesystem::exists(Path("TESTASF.ASF")));

  // A file without codes: E against pH chosen in the codes dialog, legend typed.
  auto lines = std::string("3\r\n");
  for (int k = 1; k <= 255; ++k) lines += (k <= 3 ? std::to_string(k + 1) : "0") + "\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 3 ? std::to_string(0.1 * k) : "0") + "\r\n";
  WriteText("SANS.ASF", lines);
  EXNCOURBE = 0;
  // Nothing held: .ASF, drive A:, entry 1 (SANS.ASF before TESTASF.ASF),
  // codes x pH (Down), right to y, E (Down); legend typed; leave.
  Keys("Down Enter Enter Enter Down Right Down Enter \"mesure\" Enter Enter");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(XEI[2][1], 2);
  EXPECT_EQ(YEI[1][1], 8);
  EXPECT_EQ(XEI[1][1], 1);
  EXPECT_EQ(XMAX, 14);
  EXPECT_NEAR(YMIN1, 0.1, 1e-12);
  EXPECT_NEAR(YMAX1, 0.3, 1e-12);
  EXPECT_EQ(LEGENDE, "mesure");
}

TEST_F(FileMenu, FromTheExperimentalSetupATextFileWithoutCodesTakesTheGraphsCodes) {
  std::string lines = "2\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 2 ? std::to_string(k) : "0") + "\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 2 ? std::to_string(-0.2 * k) : "0") + "\n";
  WriteText("EXP.ASF", lines);
  CHCOURBE[1] = 8, CHCOURBE[3] = 10;
  LEGENDE = "en cours";
  // Starts on the drive group with load and ".ASF" chosen.
  Keys("Enter Enter \"legende\" Enter Enter");
  Run([] { FICHIERS(false, false); });
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(XEI[2][1], 10);
  EXPECT_EQ(YEI[1][1], 8);
  EXPECT_EQ(YMIN1, -0.4);
  EXPECT_EQ(LEGENDE, "legende");
}

TEST_F(FileMenu, DamagedArchiveLeavesTheHeldCurvesAsTheyWere) {
  StandardGraph(2, 0);
  Keys(std::string(kSaveArchive) + "un\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  std::filesystem::resize_file(Path("fm2.sim"), 1021);
  StandardGraph(4, 1);
  const auto before = g_state.frame;
  Keys("Down Enter Enter Enter Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(g_state.frame.store.XEI == before.store.XEI);
  EXPECT_TRUE(g_state.frame.store.XE == before.store.XE);
  EXPECT_EQ(EXNCOURBE, 4);
  EXPECT_EQ(LEGENDE, before.LEGENDE);
}

// The message bar, as it is, shows text exactly as MESGR draws it.
bool BarShows(std::string_view text) {
  const std::vector<std::uint8_t> now = M().fb.pixels;
  MESGR(text);
  const bool same = now == M().fb.pixels;
  M().fb.pixels = now;
  return same;
}

TEST_F(FileMenu, ASuperpositionTurnedIntoAReplacementIsToldOverTheDrawnGraph) {
  // E against pH from a text file, superposed on pH against volume.
  std::string lines = "2\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 2 ? std::to_string(3 * k) : "0") + "\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 2 ? std::to_string(0.2 * k) : "0") + "\r\n";
  WriteText("EPH.ASF", lines + "2\r\n8\r\nE contre pH\r\n");
  const std::string load = "Down Enter Down Enter Enter Enter Down Enter";  // load .ASF, superpose
  StandardGraph(2, 1);
  Keys(load);
  Run([] { FICHIERS(true, true); });
  // The graph is drawn, the held curves are gone, and the bar says why
  // until a key is pressed.
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(XEI[2][1], 2);
  EXPECT_TRUE(BarShows(TML[41].view()));
  StandardGraph(2, 1);
  Keys(load + " Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(TMM[32].view()));
}

class Placing : public FilesTest {
 protected:
  // A loaded graph of n pH curves against volume, x 0..500, y 0..14.
  static void Loaded(int n, ENTETE& h, Tab<COURBEREC, 1, 20>& r, int xcode = 10, int ycode = 2) {
    h = ENTETE{};
    h.XMIN = 0, h.XMAX = 500, h.YMIN1 = 0, h.YMAX1 = 14, h.NBCOURBES = static_cast<integer>(n);
    h.LEGTEXTE = "chargé";
    for (int i = 1; i <= n; ++i) {
      r[i] = COURBEREC{};
      r[i].COLX[1] = 1, r[i].COLX[2] = static_cast<integer>(xcode);
      r[i].COLY[1] = static_cast<integer>(ycode), r[i].COLY[2] = 2;
      r[i].COLX[3] = 10000, r[i].COLY[3] = 20000;  // (250, 14)
      r[i].COLX[4] = 20000, r[i].COLY[4] = 0;      // (500, 0)
      r[i].NOM = "L" + std::to_string(i);
    }
  }
};

TEST_F(Placing, EighteenHeldAndFourLoadedKeepTheFirstTwo) {
  StandardGraph(18, 1);
  ENTETE h;
  Tab<COURBEREC, 1, 20> r;
  Loaded(4, h, r);
  ISUP = true;
  PLACEGRAPHE(h, r, 4, false);
  EXPECT_TRUE(ISUP);
  EXPECT_EQ(EXNCOURBE, 20);
  EXPECT_EQ(NBCOURBE, 2);
  EXPECT_EQ(NOMCOURBE[20], "L2");
  EXPECT_EQ(LEGENDE, "Vo=10 ml  essai");  // kept when superposing
}

TEST_F(Placing, UnionOfRangesRecomputesTheWorldUnitsOfBoth) {
  StandardGraph(1, 1);  // x 0..250, pH 0..50
  const int held_x = XEI[3][1];
  ENTETE h;
  Tab<COURBEREC, 1, 20> r;
  Loaded(1, h, r);
  ISUP = true;
  PLACEGRAPHE(h, r, 1, false);
  ASSERT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(XMAX, 500);
  EXPECT_EQ(YMAX1, 50);
  EXPECT_EQ(FEX, 40);
  EXPECT_EQ(XEI[3][1], held_x / 2);          // x = 1 now at 40 world units
  EXPECT_EQ(XEI[3][2], 10000);                // the loaded x range is the final one
  EXPECT_EQ(YEI[3][2], 5600);                 // pH 14 on 0..50
  EXPECT_DOUBLE_EQ(YE[3][2], 14);
  EXPECT_EQ(TYPECOURBE[2], 2);
}

TEST_F(Placing, ASecondQuantityGoesRightAThirdCannotBeSuperposed) {
  StandardGraph(1, 1);
  ENTETE h;
  Tab<COURBEREC, 1, 20> r;
  Loaded(1, h, r, 10, 8);  // E on a pH graph: the right axis
  ISUP = true;
  PLACEGRAPHE(h, r, 1, false);
  ASSERT_TRUE(ISUP);
  EXPECT_EQ(TYPECOURBE[2], 28);
  EXPECT_EQ(YEI[1][2], 28);
  EXPECT_EQ(YMAX2, 14);
  EXPECT_EQ(CHCOURBE[2], 28);
  Loaded(1, h, r, 10, 9);  // G: no axis left
  ISUP = true;
  PLACEGRAPHE(h, r, 1, false);
  EXPECT_FALSE(ISUP);
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(TYPECOURBE[1], 9);
  EXPECT_EQ(LEGENDE, "chargé");
}

TEST_F(Placing, DifferentAbscissasReplaceTheHeldCurves) {
  StandardGraph(3, 1);
  ENTETE h;
  Tab<COURBEREC, 1, 20> r;
  Loaded(2, h, r, 2, 8);
  ISUP = true;
  PLACEGRAPHE(h, r, 2, false);
  EXPECT_FALSE(ISUP);
  EXPECT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(XEI[2][1], 2);
  EXPECT_EQ(XEI[1][3], 0);  // the old third column is cleared
  EXPECT_EQ(CHCOURBE[3], 2);
  EXPECT_EQ(XMAX, 500);
}

}  // namespace
}  // namespace kx
