// Curve text files: the lines written, reading back in every notation and
// line ending, the header built from the codes, and refusals of bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "files_fixture.h"
#include "frame/textui.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace kx {
namespace {

// Splits at line feeds and drops a carriage return before each. A single line ended otherwise, or
// a last line with no line feed, clears all_crlf: "a\r\nb\n" gives a and b with all_crlf false.
std::vector<std::string> SplitCrLf(const std::string& s, bool& all_crlf) {
  std::vector<std::string> out;
  all_crlf = true;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    if (nl == start || s[nl - 1] != '\r') all_crlf = false;
    out.push_back(s.substr(start, nl > start && s[nl - 1] == '\r' ? nl - 1 - start : nl - start));
    start = nl + 1;
  }
  return out;
}

std::string Lines(const std::vector<std::string>& l, const char* end = "\r\n") {
  std::string s;
  for (const auto& x : l) s += x + end;
  return s;
}

// A file of n points x = k, y = 2k, 511 number lines and the tail given.
std::vector<std::string> AsfLines(int n, std::vector<std::string> tail = {}) {
  // Element 0 is the count, x of point k is at k and y at 255 + k, and the tail starts at 511.
  // With n = 5, element 260 is "10" and element 261 is "0".
  std::vector<std::string> l{std::to_string(n)};
  for (int k = 1; k <= 255; ++k) l.push_back(k <= n ? std::to_string(k) : "0");
  for (int k = 1; k <= 255; ++k) l.push_back(k <= n ? std::to_string(2 * k) : "0");
  l.insert(l.end(), tail.begin(), tail.end());
  return l;
}

using AsfFile = FilesTest;

TEST_F(AsfFile, FivePointsAreWrittenLineByLine) {
  StandardGraph(2, 1);
  // Replaces the seven points StandardGraph gave curve 2. Curve 1 has six, so the count of 5
  // expected below shows that the last curve is the one written.
  PutCurve(2, 5, 1, 8, 0);
  YE[3][2] = -0.125;  // a potential
  YE[4][2] = 1e-40;   // too small for the file
  CHCOURBE[3] = 10;
  ASSERT_TRUE(ECRITASF("A:COURBE.ASF"));
  std::ifstream in(Path("COURBE.ASF"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  bool crlf = false;
  auto l = SplitCrLf(ss.str(), crlf);
  EXPECT_TRUE(crlf);
  // One count, 255 abscissas, 255 ordinates, two codes and the legend make 514 lines, whatever the
  // number of points.
  ASSERT_EQ(l.size(), 514u);
  EXPECT_EQ(l[0], "5");
  EXPECT_EQ(l[1], TRAITE(1, 12));
  EXPECT_EQ(l[5], TRAITE(5, 12));
  for (int i = 6; i <= 255; ++i) ASSERT_EQ(l[i], "0") << i;
  EXPECT_EQ(l[256], TRAITE(-0.125, 12));
  EXPECT_EQ(l[257], TRAITE(0, 12));
  for (int i = 261; i <= 510; ++i) ASSERT_EQ(l[i], "0") << i;
  // The x code comes from CHCOURBE[3], the y code from the curve itself.
  EXPECT_EQ(l[511], "10");
  EXPECT_EQ(l[512], "8");
  EXPECT_EQ(l[513], "Vo=10 ml  essai");

  ASFLU f;
  std::string err;
  ASSERT_TRUE(LITASF("A:courbe.asf", f, err)) << err;  // any case
  EXPECT_EQ(f.N, 5);
  EXPECT_TRUE(f.CODES);
  EXPECT_EQ(f.CODEX, 10);
  EXPECT_EQ(f.CODEY, 8);
  EXPECT_EQ(f.LEG, "Vo=10 ml  essai");
  for (int k = 1; k <= 5; ++k) {
    EXPECT_NEAR(f.X[k], k, 1e-9);
    // The value too small for the file was written as 0 and so is compared with 0, not with what
    // the store holds.
    EXPECT_NEAR(f.Y[k], YE[k + 2][2] == 1e-40 ? 0 : YE[k + 2][2], 1e-9);
  }
}

TEST_F(AsfFile, APointAtTheOriginIsWrittenWithTheOthers) {
  StandardGraph(1, 2);
  PutCurve(1, 3, 2, 2, 0);
  // A point at 0, 0 looks just like the zero filling after the last point; only the count on the
  // first line tells them apart.
  XE[3][1] = 0, YE[3][1] = 0;  // y = x from x = 0
  ASSERT_TRUE(ECRITASF("A:ORIGINE.ASF"));
  ASFLU f;
  std::string err;
  ASSERT_TRUE(LITASF("A:ORIGINE.ASF", f, err)) << err;
  EXPECT_EQ(f.N, 3);
  EXPECT_EQ(f.X[1], 0);
  EXPECT_NEAR(f.X[3], 3, 1e-9);
}

TEST_F(AsfFile, ValuesComeBackThroughTheirOwnFormatting) {
  const double values[] = {0, 1, -1, 3.14159, 1e-7, -2.5e-12, 12345678.9, 6.02e23, -4.4e-30, 0.000123};
  for (double v : values) {
    double back = 0;
    ASSERT_TRUE(ParseNumber(TRAITE(v, 12), back)) << TRAITE(v, 12);
    // The tolerance is relative, as 12 characters keep fewer digits for some values than for
    // others. For v = 0 it is 0, so zero must come back exactly.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-6) << TRAITE(v, 12);
  }
  struct N {
    const char* text;
    bool ok;
    double v;
  } notations[] = {{"12", true, 12},     {" -3.5 ", true, -3.5}, {"+.5", true, 0.5},  {"1.5E-3", true, 1.5e-3},
                   {"2e4", true, 2e4},   {"7.", true, 7},        {"abc", false, 0},   {"", false, 0},
                   {"1,5", false, 0},    {"0x10", false, 0},     {"inf", false, 0},   {"nan", false, 0},
                   {"1e", false, 0},     {"1e999", false, 0},    {"- 1", false, 0},   {"1 2", false, 0}};
  for (const N& n : notations) {
    double x = -99;
    EXPECT_EQ(ParseNumber(n.text, x), n.ok) << n.text;
    if (n.ok) {
      EXPECT_DOUBLE_EQ(x, n.v) << n.text;
    }
  }
}

TEST_F(AsfFile, LinuxLinesWithoutCodesAreReadAndCodesChosenGiveTheRanges) {
  // The tail is left out too, so the file ends after the 511 number lines and f.CODES must be
  // false.
  WriteText("MESURE.ASF", Lines(AsfLines(4), "\n"));
  ASFLU f;
  std::string err;
  ASSERT_TRUE(LITASF("A:MESURE.ASF", f, err)) << err;
  EXPECT_FALSE(f.CODES);
  EXPECT_EQ(f.N, 4);
  EXPECT_EQ(f.Y[4], 8);
  ENTETE h;
  COURBEREC r;
  // The file gave no codes, so the caller supplies them: 10 for x and 2 for y.
  ASSERT_TRUE(ASFVERSREC(f, "MESURE.ASF", 10, 2, h, r, err));
  EXPECT_EQ(h.XMIN, 0);
  EXPECT_EQ(h.XMAX, 4);
  EXPECT_EQ(h.YMIN1, 0);
  EXPECT_EQ(h.YMAX1, 15);
  EXPECT_EQ(h.SYSTEME, -1);
  EXPECT_TRUE(h.SANSSYSTEME);
  // The record has the layout PutCurve uses: origin and x code in COLX, y code and point count in
  // COLY, then the points from row 3.
  EXPECT_EQ(r.COLX[1], 1);
  EXPECT_EQ(r.COLX[2], 10);
  EXPECT_EQ(r.COLY[1], 2);
  EXPECT_EQ(r.COLY[2], 4);
  // x = 1 in the range 0..4 is a quarter of 20000; the last point, x = 4, reaches the full 20000.
  EXPECT_EQ(r.COLX[3], 5000);
  EXPECT_EQ(r.COLX[6], 20000);
  EXPECT_EQ(r.COLY[3], 2667);  // 2 / 15 of 20000
  // The four points fill rows 3 to 6, so row 7 is the first unused one.
  EXPECT_EQ(r.COLY[7], 0);

  // A potential against pH: the smallest and largest ordinates, pH 0..14.
  ASSERT_TRUE(ASFVERSREC(f, "MESURE.ASF", 2, 8, h, r, err));
  EXPECT_EQ(h.XMAX, 14);
  EXPECT_EQ(h.YMIN1, 2);
  EXPECT_EQ(h.YMAX1, 8);
  // The range is now 2..8, so the lowest ordinate falls on 0 and the highest on 20000.
  EXPECT_EQ(r.COLY[3], 0);
  EXPECT_EQ(r.COLY[6], 20000);

  // A potential for the right axis: the same range is the right range, so
  // placing the curve gives its values back.
  ASSERT_TRUE(ASFVERSREC(f, "MESURE.ASF", 10, 28, h, r, err));
  EXPECT_EQ(h.YMIN2, 2);
  EXPECT_EQ(h.YMAX2, 8);
  Tab<COURBEREC, 1, 20> loaded{};
  loaded[1] = r;
  PLACEGRAPHE(h, loaded, 1, true);
  EXPECT_EQ(TYPECOURBE[1], 28);
  // Undoes the scaling with the right range: 0 gives back 2, and 20000 gives back 8.
  EXPECT_DOUBLE_EQ(YE[3][1], 2);
  EXPECT_DOUBLE_EQ(YE[6][1], 8);
}

TEST_F(AsfFile, UnreadableCodesCountAsAbsent) {
  // A has an x code that is not a number, B a y code that is not accepted, and C valid codes with
  // no legend line. Bad codes do not refuse the file, and a missing legend does not discard good
  // codes.
  WriteText("A.ASF", Lines(AsfLines(3, {"x", "2", "legende"})));
  WriteText("B.ASF", Lines(AsfLines(3, {"10", "55", "legende"})));
  WriteText("C.ASF", Lines(AsfLines(3, {"10", "22"})));
  ASFLU f;
  std::string err;
  ASSERT_TRUE(LITASF("A:A.ASF", f, err));
  EXPECT_FALSE(f.CODES);
  ASSERT_TRUE(LITASF("A:B.ASF", f, err));
  EXPECT_FALSE(f.CODES);
  ASSERT_TRUE(LITASF("A:C.ASF", f, err));
  EXPECT_TRUE(f.CODES);
  EXPECT_EQ(f.CODEY, 22);
  EXPECT_TRUE(f.LEG.empty());
}

TEST_F(AsfFile, BadFilesAreRefusedNamingTheLine) {
  struct Case {
    std::vector<std::string> lines;
    const char* expect;
  };
  // Takes the line number as the error message counts it, from 1, hence the - 1 for the index.
  auto with = [](int line, const std::string& text) {
    auto l = AsfLines(5);
    l[static_cast<std::size_t>(line - 1)] = text;
    return l;
  };
  auto few = AsfLines(5);
  // Ends the file among the ordinates, short of the 511 number lines required.
  few.resize(300);
  const Case cases[] = {
      {with(1, "-1"), "ligne 1"},   {with(1, "cinq"), "ligne 1"},
      {with(1, "2.5"), "ligne 1"},     {with(3, "1;2"), "ligne 3"},  {with(300, "?"), "ligne 300"},
      {with(511, ""), "ligne 511"},    {few, "300 lignes"},          {{}, "0 ligne seulement"},
      // Beyond the reals of the program the points would overflow when placed.
      {with(4, "1.7E308"), "ligne 4 : valeur hors"}, {with(260, "-2E37"), "ligne 260"},
  };
  for (const Case& k : cases) {
    WriteText("MAUVAIS.ASF", Lines(k.lines));
    ASFLU f;
    // A marker that must survive the refusal, showing that a bad file leaves the caller's record
    // alone.
    f.N = 77;
    std::string err;
    EXPECT_FALSE(LITASF("A:MAUVAIS.ASF", f, err)) << k.expect;
    EXPECT_NE(err.find("MAUVAIS.ASF"), std::string::npos) << err;
    EXPECT_NE(err.find(k.expect), std::string::npos) << err;
    EXPECT_EQ(f.N, 77);
  }
  ASFLU f;
  std::string err;
  EXPECT_FALSE(LITASF("A:ABSENT.ASF", f, err));
  // No points: no range to draw in.
  WriteText("VIDE.ASF", Lines(AsfLines(0)));
  // A count of 0 is a valid file; it is refused only later, by ASFVERSREC, which needs points to
  // make a range.
  ASSERT_TRUE(LITASF("A:VIDE.ASF", f, err));
  ENTETE h;
  COURBEREC r;
  EXPECT_FALSE(ASFVERSREC(f, "VIDE.ASF", 10, 2, h, r, err));
}

TEST_F(AsfFile, TypedNamesKeepEightLettersDigitsDashesOrUnderscores) {
  const struct {
    const char* typed;
    const char* file;
  } cases[] = {
      {"TEST.ASF", "TESTASF.ASF"},      {"mesure1", "MESURE1.ASF"},
      {"ABCDEFGHIJ", "ABCDEFGH.ASF"},   {"..\\x/y:z", "XYZ.ASF"},
      {"titrage acetique", "TITRAGEA.ASF"}, {"a b", "AB.ASF"},
      {"pH-3_b", "PH-3_B.ASF"},         {"\x82t\x82", "T.ASF"},  // CP437 accented letters left out
      {"", ""},                         {"\x82\x85 .", ""},
  };
  // Characters outside the set are dropped first, then the name is cut to eight: "titrage
  // acetique" loses its space and becomes TITRAGEA. A typed dot is dropped like the rest, so
  // TEST.ASF gives TESTASF before the extension is added. If nothing remains the result is empty,
  // with no extension.
  for (const auto& k : cases) EXPECT_EQ(AsfFileName(k.typed), k.file) << k.typed;
}

TEST_F(AsfFile, AFileOfMoreThan248PointsIsReadUpToThereAndSaysSo) {
  auto l = AsfLines(250, {"10", "2", "leg"});
  WriteText("LONG.ASF", Lines(l));
  ASFLU f;
  std::string err;
  ASSERT_TRUE(LITASF("A:LONG.ASF", f, err)) << err;
  // A column has 250 rows and the first two hold codes, which leaves 248 for points. The count
  // announced is kept in ANNONCES for the notice.
  EXPECT_EQ(f.N, 248);
  EXPECT_EQ(f.ANNONCES, 250);
  EXPECT_EQ(f.X[248], 248);
  EXPECT_EQ(f.Y[248], 496);
  // The codes follow all 511 number lines, so the two points left out must still be passed over to
  // reach them.
  EXPECT_TRUE(f.CODES);
  const std::string notice = AsfCutNotice(f, "LONG.ASF");
  EXPECT_NE(notice.find("250"), std::string::npos) << notice;
  EXPECT_NE(notice.find("248"), std::string::npos) << notice;
  f.ANNONCES = 248;
  EXPECT_EQ(AsfCutNotice(f, "LONG.ASF"), "");
}

TEST_F(AsfFile, AFailedWriteLeavesTheEarlierFileWhole) {
  StandardGraph(1, 1);
  ASSERT_TRUE(ECRITASF("A:GARDE.ASF"));
  const auto before = Bytes("GARDE.ASF");
  // A directory already bears the target name, so no file can take its place and the write has to
  // fail.
  std::filesystem::create_directories(Path("REP.ASF"));
  Keys("Enter");
  bool ok = true;
  Run([&] { ok = ECRITASF("A:REP.ASF"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(Bytes("GARDE.ASF"), before);
}

// A full disk at each step of the write (the temporary file, its sync, the
// rename): the earlier file stays, no temporary file is left, and the user
// is told; the next write, with room again, replaces the file.
TEST_F(AsfFile, AWriteFailingAtEachStepLeavesNoTemporaryFileAndTellsAFullDisk) {
  StandardGraph(1, 1);
  ASSERT_TRUE(ECRITASF("A:GARDE.ASF"));
  const auto before = Bytes("GARDE.ASF");
  // Nine points in place of six, so the final comparison can tell the new file from the old.
  PutCurve(1, 9, 1, 2, 3);
  // Each pass fails one step later than the last, until fail_at exceeds the number of steps and
  // the write succeeds. Success at 4 means that steps 1, 2 and 3 each failed once.
  for (int fail_at = 1;; ++fail_at) {
    int step = 0;
    M().write_fault = [&](const std::string&) { return ++step == fail_at; };
    Keys("Enter");
    bool ok = true;
    Run([&] { ok = ECRITASF("A:GARDE.ASF"); });
    // The hook refers to step, which ends with this pass, so it is removed before anything else
    // can call it.
    M().write_fault = nullptr;
    if (ok) {
      EXPECT_GT(fail_at, 3) << "the write goes through temporary file, sync and rename";
      break;
    }
    EXPECT_EQ(Bytes("GARDE.ASF"), before) << fail_at;
    EXPECT_FALSE(std::filesystem::exists(Path("GARDE.ASF.tmp~"))) << fail_at;
    EXPECT_TRUE(BarShows(Cp437("Écriture impossible (disque plein ?) : rien n'est enregistré"))) << fail_at;
  }
  EXPECT_NE(Bytes("GARDE.ASF"), before);
}

}  // namespace
}  // namespace kx
