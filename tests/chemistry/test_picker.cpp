// The catalogue picker and the product information screen, driven by keys
// on the headless machine and read back from the screen cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "chemistry/database.h"
#include "chemistry/picker.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kNormal = 0x1F;  // CHOICOUL[1] on CHOICOUL[5]
constexpr std::uint8_t kStatus = 0x31;  // CHOICOUL[5] on CHOICOUL[4]

// A line of the information screen: CP437, 47 characters.
std::string Fit47(const char* utf8) {
  std::string s = Cp437(utf8);
  s.resize(47, ' ');
  return s;
}

class PickerTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    CHOICOUL[1] = 15;
    CHOICOUL[4] = 3;
    CHOICOUL[5] = 1;
    TMC[22] = "Cations";
    TMC[23] = "Ligands";
    TMC[87] = "*Nouveau*";
    TMC[88] = "Page ";
    TMM[12] = "Acides et sels";
    TMM[13] = "Bases et anions";
    TMM[43] = Cp437("Précipités et complexes");
    TMM[44] = "Couples acide/base";
    TML[7] = "aide information";
    TML[9] = "aide catalogue";
    char tmpl[] = "/tmp/kx_picker_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    NOMPROG = dir_ + "/";
    MakeCatalogue();
    INVERSE(false);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ProgramTest::TearDown();
  }

  void Put(int column, int row, int cind, const char* name, int ciab = 0, int cipr = 0, int cjpr = 0) {
    INPROD& p = grid_[GridEntry(column, row)];
    p.CIND = static_cast<integer>(cind);
    p.CNOM = Str<11>(std::string(name).append(11, ' ').substr(0, 11));
    p.CIAB = static_cast<byte>(ciab);
    p.CIPR = static_cast<byte>(cipr);
    p.CJPR = static_cast<byte>(cjpr);
  }
  void SetPair(int ligand, int cation, int nl, int nm, int pks_tenths, std::initializer_list<int> logb_fifths) {
    PksRecord& r = pairs_[(ligand - 1) * 40 + (cation - 1)];
    r.ligand_count = static_cast<byte>(nl);
    r.cation_count = static_cast<byte>(nm);
    r.pks_tenths = static_cast<integer>(pks_tenths);
    int n = 1;
    for (int b : logb_fifths) r.logb_fifths[n++] = static_cast<byte>(b);
  }

  // A small catalogue: a strong base at entry 1, an acid, chloride and its
  // partners, cations on page 5, and a cation with many ligand partners.
  void MakeCatalogue() {
    for (int r = 1; r <= 64; ++r)
      for (int c = 1; c <= 4; ++c) {
        grid_[GridEntry(c, r)] = INPROD{};
        grid_[GridEntry(c, r)].CNOM = "           ";
        grid_[GridEntry(c, r)].CTI = static_cast<byte>(c);
        grid_[GridEntry(c, r)].CTJ = static_cast<byte>(r);
      }
    Put(1, 1, 1, "NaOH", 2, 1);
    Put(2, 1, 2, "HCl", 1);
    Put(3, 1, 3, "NaCl", 4, 2);
    Put(4, 1, 255, "*Nouveau*");
    Put(1, 2, 4, "H3PO4", 5);
    Put(1, 14, 5, "row14");
    Put(1, 61, 6, "row61");
    Put(2, 62, 7, "row62");
    Put(1, 53, 8, "Ag+", 0, 0, 1);
    Put(2, 53, 9, "Cu2+", 0, 0, 2);
    Put(3, 53, 10, "Both", 4, 2, 3);
    Put(4, 53, 11, "Zn2+", 0, 0, 4);
    // Ligand rows 3..16, one product each (classes 6..19 name them L03..L16).
    for (int i = 3; i <= 16; ++i) Put(1 + (i - 3) % 4, 20 + (i - 3) / 4, 20 + i, ("L" + std::to_string(i)).c_str(), i + 3, i);

    std::vector<PkaRecord> classes(19);
    classes[0].name = "H3O+       ";
    classes[1].name = "HO-        ";
    classes[2].name = "CH3COO-    ";
    classes[2].pk_tenths[1] = 48;
    classes[3].name = "Cl-        ";
    classes[4].name = "(PO4)3-    ";
    classes[4].pk_tenths[1] = 21;
    classes[4].pk_tenths[2] = 72;
    classes[4].pk_tenths[3] = 124;
    for (int i = 3; i <= 16; ++i) classes[static_cast<std::size_t>(i + 2)].name = Str<11>((i < 10 ? "L0" : "L") + std::to_string(i) + "        ");
    std::vector<byte> pka(classes.size() * kPkaRecordBytes);
    for (std::size_t k = 0; k < classes.size(); ++k) PackPka(classes[k], pka.data() + k * kPkaRecordBytes);
    WriteFile("pka.fic", pka);

    SetPair(1, 1, 1, 1, 77, {10, 20});   // AgOH, Ag(OH)2-
    SetPair(2, 1, 1, 1, 98, {17, 26});   // AgCl, AgCl2-
    SetPair(1, 2, 2, 1, 193, {33});      // Cu(OH)2
    SetPair(2, 2, 0, 0, 0, {2});         // CuCl+
    SetPair(2, 3, 0, 0, 0, {5});         // Both + Cl-
    SetPair(1, 3, 2, 1, 100, {});        // Both + HO-
    for (int i = 2; i <= 16; ++i) SetPair(i, 4, 1, 1, 10 * i, {});  // Zn2+ with every ligand row
    SetPair(17, 4, 1, 1, 50, {});        // a ligand row no product names: no line
    std::vector<byte> pks(1600 * kPksRecordBytes);
    for (std::size_t k = 0; k < 1600; ++k) PackPks(pairs_[k], pks.data() + k * kPksRecordBytes);
    WriteFile("pks.fic", pks);
  }
  void WriteFile(const std::string& name, const std::vector<byte>& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  struct Result {
    bool chosen = false;
    int column = 0, row = 0;
  };
  Result Pick(const std::string& keys) {
    Keys(keys);
    Result r;
    EXPECT_EQ(Run([&] { r.chosen = PickFromCatalogue(grid_, r.column, r.row); }), 0);
    return r;
  }

  CatalogueGrid grid_;
  std::vector<PksRecord> pairs_ = std::vector<PksRecord>(1600);
  std::string dir_;
};

struct MoveCase {
  const char* keys;
  bool chosen;
  int column, row;
  int bells;
  const char* page;  // row 5 from column 33
};

class PickerMoves : public PickerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PickerMoves, EndsOnTheExpectedCell) {
  const MoveCase& c = GetParam();
  Result r = Pick(c.keys);
  EXPECT_EQ(r.chosen, c.chosen) << c.keys;
  EXPECT_EQ(r.column, c.column) << c.keys;
  EXPECT_EQ(r.row, c.row) << c.keys;
  EXPECT_EQ(presenter().bells(), c.bells) << c.keys;
  EXPECT_EQ(Text(33, 5, static_cast<int>(std::string(c.page).size())), c.page) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PickerMoves,
    ::testing::Values(
        MoveCase{"Enter", true, 1, 1, 0, "Page 1/5 : Acides et sels"},
        MoveCase{"Esc", false, 1, 1, 0, "Page 1/5"},
        MoveCase{"Home", false, 1, 1, 0, "Page 1/5"},
        MoveCase{"\"7\"", false, 1, 1, 0, "Page 1/5"},
        MoveCase{"Right Down Left Left", false, 1, 2, 0, "Page 1/5"},  // Left in column 1 leaves as Esc does
        MoveCase{"Right Right Right Right Enter", true, 4, 1, 1, "Page 1/5"},
        MoveCase{"\"6\" \"2\" \"6\" \"4\" Enter", true, 2, 2, 0, "Page 1/5"},  // keypad digits
        MoveCase{"\"M\" \"P\" Enter", true, 2, 2, 0, "Page 1/5"},          // typed capitals act as the keys
        MoveCase{"Up PgUp Enter", true, 1, 1, 2, "Page 1/5"},
        MoveCase{"PgDn Enter", true, 1, 14, 0, "Page 2/5 : Acides et sels"},
        MoveCase{"\"Q\" \"3\" Enter", true, 1, 27, 0, "Page 3/5 : Bases et anions"},
        MoveCase{"PgDn PgDn PgDn Enter", true, 1, 40, 0, "Page 4/5 : Bases et anions"},
        MoveCase{"PgDn PgDn PgDn PgDn Enter", true, 1, 53, 0, "Page 5/5 : Cations                   "},
        MoveCase{"PgDn PgDn PgDn PgDn PgDn Enter", true, 1, 53, 1, "Page 5/5"},
        MoveCase{"PgDn PgDn PgDn PgDn Down Down Down Down Down Down Down Down Down Enter", true, 1, 62, 0, "Page 5/5"},
        MoveCase{"PgDn PgDn PgDn PgDn Down Down Down Down Down Down Down Down Down Down Enter", true, 1, 62, 1,
                 "Page 5/5"},
        MoveCase{"PgDn PgUp Enter", true, 1, 1, 0, "Page 1/5"},
        MoveCase{"PgDn Up Enter", true, 1, 13, 0, "Page 2/5"},  // scrolls: first row 13 is page 2
        MoveCase{"PgDn PgDn Up Up PgUp Enter", true, 1, 12, 0, "Page 1/5"},
        MoveCase{"Down Down Down Down Down Down Down Down Down Down Down Down Down Enter", true, 1, 14, 0,
                 "Page 1/5"}));  // the 13th Down scrolls by one row

TEST_F(PickerTest, DownScrollsUntilRow61ThenRings) {
  std::string keys;
  for (int i = 0; i < 61; ++i) keys += "Down ";
  Result r = Pick(keys + "Enter");
  EXPECT_EQ(r.row, 61);
  EXPECT_EQ(presenter().bells(), 1);  // row 61 is reached after 60 moves; the first row cannot pass 49
  EXPECT_EQ(Text(33, 19, 5), "row61");
}

TEST_F(PickerTest, GridShowsThirteenRowsAndTheHighlight) {
  Result r = Pick("Right Enter");
  ASSERT_TRUE(r.chosen);
  EXPECT_EQ(Text(33, 7, 11), "NaOH       ");
  EXPECT_EQ(Text(44, 7, 11), "HCl        ");
  EXPECT_EQ(Text(66, 7, 11), "*Nouveau*  ");
  EXPECT_EQ(Text(33, 8, 5), "H3PO4");
  // Enter leaves the chosen cell in normal video, the previous one too.
  EXPECT_EQ(Attr(44, 7), kNormal);
  EXPECT_EQ(Attr(33, 7), kNormal);
  EXPECT_EQ(Text(1, 23, 78).find("aide catalogue") != std::string::npos, true);
}

TEST_F(PickerTest, CurrentCellIsHighlightedWhileTheKeyIsRead) {
  // The picker waits for a key with the current cell in status colours; the
  // script ends there, which ends the run.
  Keys("Right Down");
  int column = 0, row = 0;
  Run([&] { PickFromCatalogue(grid_, column, row); });
  EXPECT_EQ(Attr(44, 8), kStatus);  // (2,2)
  EXPECT_EQ(Attr(44, 7), kNormal);  // (2,1), the previous cell, back to normal
  EXPECT_EQ(Attr(33, 7), kNormal);
}

TEST_F(PickerTest, Row62IsShownOnlyOnceHighlighted) {
  Keys("PgDn PgDn PgDn PgDn Right Down Down Down Down Down Down Down Down");
  int column = 0, row = 0;
  Run([&] { PickFromCatalogue(grid_, column, row); });
  EXPECT_EQ(Text(44, 15, 5), "     ");  // (2,61) empty; row 62 (screen row 16) not drawn yet
  EXPECT_EQ(Text(44, 16, 5), "     ");
}

TEST_F(PickerTest, Row62AppearsWhenTheCursorReachesIt) {
  Keys("PgDn PgDn PgDn PgDn Right Down Down Down Down Down Down Down Down Down");
  int column = 0, row = 0;
  Run([&] { PickFromCatalogue(grid_, column, row); });
  EXPECT_EQ(Text(44, 16, 5), "row62");
  EXPECT_EQ(Attr(44, 16), kStatus);
  EXPECT_EQ(Text(33, 7, 4), "Ag+ ");  // row 53 on screen row 7
}

// ---- Information screen ---------------------------------------------------

TEST_F(PickerTest, InfoLinesOfAnAcid) {
  std::vector<std::string> t = ProductInfoLines(grid_, GridEntry(1, 2));
  ASSERT_EQ(t.size(), 43u);
  EXPECT_EQ(t[1], Fit47(" pK1= 2.1;  pK2= 7.2;  pK3=12.4"));
  EXPECT_EQ(t[2], std::string(47, ' '));
  EXPECT_EQ(t[3], std::string(47, ' '));
}

TEST_F(PickerTest, InfoLinesOfALigandListTheCations) {
  std::vector<std::string> t = ProductInfoLines(grid_, GridEntry(3, 1));  // NaCl
  EXPECT_EQ(t[1], Fit47(""));  // Cl- has no pK
  EXPECT_EQ(t[2], Fit47("  Cations  │pKs │ ß1 │ ß2 │ ß3 │ ß4 │ ß5 │ ß6 "));
  EXPECT_EQ(t[3], Fit47("Ag+        │ 9.8│ 3.4│ 5.2│    │    │    │    "));
  EXPECT_EQ(t[4], Fit47("Cu2+       │    │ 0.4│    │    │    │    │    "));
  EXPECT_EQ(t[5], Fit47("Both       │    │ 1.0│    │    │    │    │    "));
  EXPECT_EQ(t[6].substr(0, 5), Cp437("Zn2+ "));
  EXPECT_EQ(t[7], std::string(47, ' '));
}

TEST_F(PickerTest, InfoLinesOfACationListHydroxideThenLigandsByTheirBaseForm) {
  std::vector<std::string> t = ProductInfoLines(grid_, GridEntry(4, 53));  // Zn2+
  EXPECT_EQ(t[2], Fit47("  Ligands  │pKs │ ß1 │ ß2 │ ß3 │ ß4 │ ß5 │ ß6 "));
  EXPECT_EQ(t[3].substr(0, 17), Cp437("Cl-        │ 2.0│"));  // no HO- pair: the first line is row 2
  EXPECT_EQ(t[4].substr(0, 17), Cp437("L03        │ 3.0│"));
  EXPECT_EQ(t[17].substr(0, 17), Cp437("L16        │16.0│"));
  EXPECT_EQ(t[18], std::string(47, ' '));  // row 17 has constants but no product: no line

  t = ProductInfoLines(grid_, GridEntry(1, 53));  // Ag+
  EXPECT_EQ(t[3], Fit47("HO-        │ 7.7│ 2.0│ 4.0│    │    │    │     "));
  EXPECT_EQ(t[4].substr(0, 17), Cp437("Cl-        │ 9.8│"));
}

TEST_F(PickerTest, InfoLinesOfBothLigandAndCationWriteTheCationListOverTheLigandList) {
  std::vector<std::string> t = ProductInfoLines(grid_, GridEntry(3, 53));
  EXPECT_EQ(t[2].substr(0, 9), Cp437("  Ligands"));
  EXPECT_EQ(t[3].substr(0, 17), Cp437("HO-        │10.0│"));
  EXPECT_EQ(t[4].substr(0, 17), Cp437("Cl-        │    │"));
  // The ligand list had four cations; its last two lines stay.
  EXPECT_EQ(t[5].substr(0, 5), Cp437("Both "));
  EXPECT_EQ(t[6].substr(0, 5), Cp437("Zn2+ "));
}

TEST_F(PickerTest, InfoScreenOfAnEmptyCellShowsOnlyItsTitle) {
  Keys("Right Right Down \"c\"");
  int column = 0, row = 0;
  Run([&] { PickFromCatalogue(grid_, column, row); });
  EXPECT_EQ(Text(31, 6, 47), std::string(47, ' '));
  EXPECT_EQ(Text(31, 7, 47), std::string(47, ' '));
  EXPECT_EQ(Text(31, 8, 47), std::string(47, ' '));
  EXPECT_NE(Row(23).find("aide information"), std::string::npos);
}

TEST_F(PickerTest, InfoScreenOfTheFirstEntryListsTheHydroxides) {
  Keys("\"C\"");
  int column = 0, row = 0;
  Run([&] { PickFromCatalogue(grid_, column, row); });
  EXPECT_EQ(Text(50, 5, 8), "HO-     ");  // named after its class record
  EXPECT_EQ(Text(31, 6, 28), "          Couples acide/base");
  EXPECT_EQ(Text(31, 8, 33), "          Précipités et complexes");
  EXPECT_EQ(Text(31, 9, 9), "  Cations");
  EXPECT_EQ(Text(31, 10, 17), "Ag+        │ 7.7│");
  EXPECT_EQ(Text(31, 11, 17), "Cu2+       │19.3│");
  EXPECT_EQ(Text(31, 12, 17), "Both       │10.0│");
  EXPECT_EQ(Text(31, 13, 17), std::string(17, ' '));
}

struct ScrollCase {
  const char* keys;         // after the information screen of Zn2+ opened
  const char* first_shown;  // row 8 from column 31 (a cation: the list starts two rows up)
};

class InfoScroll : public PickerTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(InfoScroll, ShowsTenPartnersFromTheScrolledOne) {
  // Zn2+ has 15 ligand partners: Cl- then L03..L16 on text lines 3..17.
  Keys(std::string("PgDn PgDn PgDn PgDn Right Right Right \"C\" ") + GetParam().keys);
  int column = 0, row = 0;
  Run([&] { PickFromCatalogue(grid_, column, row); });
  EXPECT_EQ(Text(31, 8, 5), GetParam().first_shown) << GetParam().keys;
  EXPECT_EQ(Text(31, 7, 9), "  Ligands");
}

INSTANTIATE_TEST_SUITE_P(Keys, InfoScroll,
                         ::testing::Values(ScrollCase{"", "Cl-  "}, ScrollCase{"Down", "L03  "},
                                           ScrollCase{"Down \"2\" Down", "L05  "}, ScrollCase{"Down Down Up", "L03  "},
                                           ScrollCase{"Up", "Cl-  "},                     // not above the first
                                           ScrollCase{"Down Down PgDn", "L14  "},          // partner 13
                                           ScrollCase{"Down Down PgDn \"9\"", "L04  "},  // partner 3
                                           ScrollCase{"PgDn PgUp", "Cl-  "},
                                           ScrollCase{"PgDn PgDn PgDn", "     "},       // partner 31: none
                                           ScrollCase{"PgDn PgDn PgDn PgDn", "Cl-  "},  // past 30, back to 1
                                           ScrollCase{"PgDn PgDn PgDn Down", "     "},  // Down stops at 31
                                           ScrollCase{"\"3\" \"8\"", "L11  "}));         // partner 10

TEST_F(PickerTest, LeavingTheInfoScreenRedrawsTheGrid) {
  Result r = Pick("Right Right \"C\" Enter Right Enter");
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(r.column, 4);
  EXPECT_EQ(Text(33, 7, 4), "NaOH");
  EXPECT_EQ(Text(31, 6, 47), std::string(47, ' '));
  EXPECT_NE(Row(23).find("aide catalogue"), std::string::npos);
}

}  // namespace
}  // namespace kx
