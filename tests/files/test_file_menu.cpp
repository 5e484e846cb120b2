// The file menu by its keys (save, listing pages, load, superposition
// dialog) and the placing of loaded graphs (superposition rules).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "files_fixture.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "printing/printer_output.h"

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

TEST_F(FileMenu, ADirectoryTypedInTheDriveGroupKeepsItsLettersHAndPAndIsEditedAtItsCursor) {
  // P and H are the scan codes of Down and Up: typed, they are letters.
  std::filesystem::create_directory(Path("PHYSIQUE"));
  StandardGraph(3, 1);
  // The missing Y put in at the cursor; Up types nothing.
  Keys(R"k(Enter Enter "phsique\" Home Right Right "y" Up Enter Enter "essai" Enter "o")k");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(ArchiveSize("A:PHYSIQUE\\"), 1);
  EXPECT_LE(ArchiveSize("A:"), 0);
}

TEST_F(FileMenu, ATitleKeepsItsAccentsAndIsEditedAtItsCursor) {
  StandardGraph(3, 1);
  Keys(std::string(kSaveArchive) + R"k(Acide éthanoïque" Left "B" Home Del "a" Enter "o")k");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(ArchiveSize("A:"), 1);
  GRAPHELU g;
  std::string err;
  ASSERT_TRUE(LITARCHIVE("A:", 0, false, g, err)) << err;
  EXPECT_EQ(g.H.TITRE.str().substr(0, 17), Cp437("acide éthanoïquBe"));
}

TEST_F(FileMenu, AFileNameKeepsToItsCharactersAndTakesNoScanCode) {
  StandardGraph(1, 1);
  // Save, .ASF, A:; "é" refused, Left and Up type nothing.
  Keys(R"k(Enter Down Enter Enter "TéST" Left Up "X" Enter)k");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(std::filesystem::exists(Path("TSXT.ASF")));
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

// Save to a text file on drive A:, the name typed.
const char* const kSaveAsf = "Enter Down Enter Enter \"";

TEST_F(FileMenu, AnExistingTextFileIsReplacedOnlyOnYes) {
  StandardGraph(1, 1);
  PutCurve(1, 13, 1, 2, 1);
  ASSERT_TRUE(ECRITASF("A:MESURES.ASF"));
  const auto measured = Bytes("MESURES.ASF");
  PutCurve(1, 151, 0, 2, 2);
  // No: back to the name entry, where another name is typed.
  Keys(std::string(kSaveAsf) + "mesures\" Enter \"n\" \"autre\" Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(Bytes("MESURES.ASF"), measured);
  ASSERT_TRUE(std::filesystem::exists(Path("AUTRE.ASF")));
  EXPECT_TRUE(BarShows(Cp437("Courbe enregistrée : A:AUTRE.ASF")));
  // The question names the file as it will be written.
  Keys(std::string(kSaveAsf) + "mesures\" Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(Cp437("Le fichier MESURES.ASF existe : le remplacer ? (O/N)")));
  Keys(std::string(kSaveAsf) + "mesures\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  EXPECT_NE(Bytes("MESURES.ASF"), measured);
  EXPECT_EQ(Bytes("MESURES.ASF"), Bytes("AUTRE.ASF"));
}

TEST_F(FileMenu, NamesAndTitlesThatCannotBeSavedAreRefusedAndTypedAgain) {
  StandardGraph(1, 1);
  const struct {
    const char* keys;   // typed after the dialog
    const char* file;   // what is written
  } cases[] = {
      {"\"titrage acetique\" Enter", "TITRAGEA.ASF"},  // a space takes no room, 8 kept
      {"\"a b\" Enter", "AB.ASF"},
      {"Enter \"x\" Enter", "X.ASF"},                   // empty: refused, then typed
      {"\"éà\" Enter \"y\" Enter", "Y.ASF"},             // accented letters only: refused
  };
  for (const auto& k : cases) {
    Keys(std::string("Enter Down Enter Enter ") + k.keys);
    Run([] { FICHIERS(true, true); });
    EXPECT_TRUE(std::filesystem::exists(Path(k.file))) << k.keys;
  }
  EXPECT_FALSE(std::filesystem::exists(Path(".ASF")));
  EXPECT_FALSE(std::filesystem::exists(Path("TITRAGE .ASF")));

  // An empty title is refused with a message; a title typed then is saved
  // and the save names the archive and the graph's number.
  Keys("Enter Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(Cp437("Titre vide : tapez le titre du graphe, puis Entrée   Esc : abandon")));
  EXPECT_EQ(ArchiveSize("A:"), -1);
  Keys(std::string(kSaveArchive) + "  \" Enter \"essai\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(ArchiveSize("A:"), 1);
  EXPECT_TRUE(BarShows(Cp437("Graphe enregistré : A:fm1.sim n° 1")));
  Keys(std::string(kSaveArchive) + "encore\" Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(Cp437("Graphe enregistré : A:fm1.sim n° 2")));
}

TEST_F(FileMenu, SavingPromptsForANameNotForAListAndEscapeClearsIt) {
  StandardGraph(1, 1);
  Keys("Enter Enter Enter");  // save, archive, drive: the name entry waits
  Run([] { FICHIERS(true, true); });
  EXPECT_FALSE(BarShows(TML[37].view()));
  EXPECT_TRUE(BarShows(Cp437("Tapez le titre du graphe (40 caractères au plus), puis Entrée   Esc : abandon")));
  Keys("Enter Down Enter Enter Esc");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(LEGENDE.view()));
  // Loading keeps the listing's prompt.
  Keys(std::string(kSaveArchive) + "un\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  Keys("Down Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(TML[37].view()));
}

TEST_F(FileMenu, TheNamePromptsKeepToTheBarsOneLine) {
  StandardGraph(1, 1);
  const int th = TextHeight("M");
  // Above a one-line bar the screen keeps the bar's backdrop colour; a
  // prompt that wrapped would fill it with the bar's own.
  for (const char* keys : {"Enter Enter Enter", "Enter Down Enter Enter"}) {
    Keys(keys);  // save, archive or curve file, drive: the name entry waits
    Run([] { FICHIERS(true, true); });
    EXPECT_EQ(GetPixel(5, MAXY - th - 8), COULEUR[5]) << keys;
  }
  EXPECT_TRUE(BarShows(Cp437("Nom du fichier (8 lettres, chiffres, - ou _), puis Entrée   Esc : abandon")));
}

TEST_F(FileMenu, AMissingDirectoryIsNamedAndNothingIsCreated) {
  StandardGraph(1, 1);
  // The directory NOPE\ typed in the drive group, then a title.
  Keys("Enter Enter \"NOPE\\\" Enter Enter \"essai\" Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(Cp437("Le dossier A:NOPE\\ n'existe pas : rien n'est enregistré")));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // Loading from it says the same, not that the archive is missing.
  Keys("Down Enter Enter \"NOPE\\\" Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(BarShows(Cp437("Le dossier A:NOPE\\ n'existe pas (une touche)")));
}

TEST_F(FileMenu, AHostFileNameLongerThanTheListingIsLoadedByItsWholeName) {
  const std::string name = "mesures_du_mardi_matin_groupe_B_titrage_acide.ASF";
  std::string lines = "2\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 2 ? std::to_string(k) : "0") + "\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 2 ? std::to_string(3 * k) : "0") + "\r\n";
  WriteText(name, lines + "10\r\n2\r\nmardi\r\n");
  NCR = 3;  // left by a family of curves
  Keys("Down Enter Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(LEGENDE, "mardi");
  EXPECT_EQ(NCR, 1);
}

TEST_F(FileMenu, ATextFileOfTwoHundredFiftyPointsLoadsTheFirst248AndSaysSo) {
  std::string lines = "250\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 250 ? std::to_string(k) : "0") + "\r\n";
  for (int k = 1; k <= 255; ++k) lines += (k <= 250 ? std::to_string(0.05 * k) : "0") + "\r\n";
  WriteText("LONG.ASF", lines + "10\r\n2\r\nlong\r\n");
  // Nothing held: .ASF, drive, first entry; the notice waits over the
  // drawn graph for a key.
  Keys("Down Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(YEI[2][1], 248);
  EXPECT_DOUBLE_EQ(XE[250][1], 248);
  ASFLU read;
  read.ANNONCES = 250;
  EXPECT_TRUE(BarShows(AsfCutNotice(read, "LONG.ASF")));
}

// The printed table of a loaded graph lists its own 151 points, not the one
// row of the titration computed before it, and no precipitate of that one.
TEST_F(FileMenu, ThePrintedTableOfALoadedGraphHasTheRowsOfItsCurve) {
  StandardGraph(1, 0);
  PutCurve(1, 151, 0, 2, 1);
  SmallSystem();
  Keys(std::string(kSaveArchive) + "long\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  // The last sweep: one point, a precipitate present there.
  for (int r = 1; r <= 250; ++r) STRES[r][1] = 0;
  STRES[3][1] = 0.001;
  ACPT[3][1] = true;
  NPR = 1;
  EXNCOURBE = 0;
  Keys("Enter Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  ASSERT_EQ(YEI[2][1], 151);
  LPT1() = PrinterPort{};
  LPT1().SetDestination({PrinterDestination::Kind::Raw, Path("lpt1.bin").string()});
  PAR[2] = 4;
  std::string error;
  ASSERT_TRUE(LPT1().Open(error)) << error;
  Run(PrintTable);
  ASSERT_TRUE(LPT1().Close(error)) << error;
  const std::string text(LPT1().bytes().begin(), LPT1().bytes().end());
  LPT1().SetDestination({});
  int rows = 0;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find("\r\n", start)) != std::string::npos; start = nl + 2) {
    const std::string line = ToUtf8(text.substr(start, nl - start));
    if (line.size() > 4 && line[2] >= '0' && line[2] <= '9' && line.find("│") == 3) {
      ++rows;
      EXPECT_TRUE(line.ends_with("│")) << line;  // no precipitate column
    }
    EXPECT_EQ(line.find("Prts"), std::string::npos) << line;
  }
  EXPECT_EQ(rows, 151);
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
