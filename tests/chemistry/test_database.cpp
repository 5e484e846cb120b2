// The species databases: the generator's checks of the sources, the byte
// layouts it writes and the program reads, the readers' bounds checks, and
// a few textbook constants read back from the installed files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chemistry/database.h"
#include "platform/cp437.h"
#include "species_gen.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using species::BuildDatabase;
using species::Database;
using species::Diagnostic;
using species::Sources;

// ---- Generator ---------------------------------------------------------

// A small but complete set of sources: every kind of line once.
Sources SmallSources() {
  Sources s;
  s.acidbase = {"acidbase.csv",
                "# class,name,base,pK1,pK2,pK3,pK4,source\n"
                "1,acide fort,H3O+,,,,,\"strong\"\n"
                "2,base forte,HO-,,,,,\"strong\"\n"
                "3,acide éthanoïque,CH3COO-,4.8,,,,\"4.757 minteq.v4\"\n"
                "4,ion chlorure,Cl-,,,,,\"no acidity\"\n"
                "5,acide phosphorique,(PO4)3-,2.1,7.2,12.4,,\"NIST 46\"\n"};
  s.pairs = {"pairs.csv",
             "ligand,2,Cl-\n"
             "cation,1,Ag+\n"
             "pKs,Cl-,Ag+,1:1,9.8,\"9.75 minteq.v4\"\n"
             "logb,Cl-,Ag+,2,5.2,\"5.25, minteq.v4\"\n"
             "pKs,HO-,Ag+,1:1,7.7,\"sit\"\n"};
  s.catalogue = {"catalogue.csv",
                 "# col,row,number,name,kind,acidbase,protons,ligand,cation\n"
                 "1,1,1,NaOH,strong_base,,,HO-,\n"
                 "2,1,2,HCl,strong_acid,,,,\n"
                 "1,2,3,CH3COOH,acidbase,CH3COO-,1,,\n"
                 "2,2,4,NaCl,acidbase,Cl-,0,Cl-,\n"
                 "3,2,5,H3PO4,acidbase,(PO4)3-,3,,\n"
                 "1,53,6,Ag+,plain,,,,Ag+,7,9\n"};
  return s;
}

TEST(SpeciesGenerator, SmallSourcesBuild) {
  Database db;
  std::vector<Diagnostic> errors;
  // The text after << is evaluated when the assertion fails, and a failed build may have left the
  // error list empty, hence the test before errors[0] is read.
  ASSERT_TRUE(BuildDatabase(SmallSources(), db, errors)) << (errors.empty() ? "" : species::Format(errors[0]));
  ASSERT_EQ(db.classes.size(), 5u);
  // A pK is held as a whole number of tenths: 4.8 becomes 48.
  EXPECT_EQ(db.classes[2].pk_tenths[0], 48);
  EXPECT_EQ(db.classes[2].full_name, Cp437("acide éthanoïque"));
  ASSERT_EQ(db.products.size(), 6u);
  EXPECT_EQ(db.products[3].cipr, 2);   // NaCl provides ligand row 2
  // Class numbers start at 1 although db.classes is indexed from 0: Cl- is the fourth class, at
  // index 3.
  EXPECT_EQ(db.products[3].ciab, 4);
  EXPECT_EQ(db.products[5].cjpr, 1);   // Ag+ is cation column 1
  EXPECT_EQ(db.products[5].ccond, 7);
  EXPECT_EQ(db.products[0].cipr, 1);   // the strong base stands for the hydroxide row
  // The pair table goes ligand by ligand with 40 cations in each row, both numbered from 1. Ligand
  // 2 with cation 1 is therefore index 40.
  const auto& agcl = db.pairs[(2 - 1) * 40 + (1 - 1)];
  EXPECT_EQ(agcl.pks_tenths, 98);
  // Log beta is held in fifths, with the constant of n ligands at index n - 1: 5.2 for n = 2 gives
  // 26 at index 1. No line gives n = 1, so index 0 stays 0.
  EXPECT_EQ(agcl.logb_fifths[1], 26);
  EXPECT_EQ(agcl.logb_fifths[0], 0);
}

// One source line replaced by a faulty one: the build must refuse it and
// name the file, the line and the reason.
struct BadLine {
  const char* file;      // which source
  int line;              // 1-based line replaced (or appended when past the end)
  const char* text;      // the faulty line
  const char* reason;    // part of the expected message
};

// Rebuilds the text line by line, putting a newline after each one, so the numbers of the
// untouched lines do not shift and diagnostics can be compared by line.
std::string ReplaceLine(const std::string& text, int line, const std::string& with) {
  std::istringstream in(text);
  std::string out, l;
  int n = 0;
  while (std::getline(in, l)) {
    ++n;
    out += (n == line ? with : l) + "\n";
  }
  for (++n; n <= line; ++n) out += (n == line ? with : "") + "\n";
  return out;
}

class MalformedSource : public ::testing::TestWithParam<BadLine> {};

// Each row of the table below becomes one test: a sound set of sources, a single line changed, and
// a build that must fail for the stated reason.
TEST_P(MalformedSource, IsRefusedWithFileLineAndReason) {
  const BadLine& bad = GetParam();
  Sources s = SmallSources();
  // Any name other than the first two selects the catalogue. A misspelt name in the table still
  // fails the test, since the diagnostic's file is compared with it below.
  species::SourceFile* f = std::string(bad.file) == "acidbase.csv" ? &s.acidbase
                           : std::string(bad.file) == "pairs.csv"  ? &s.pairs
                                                                   : &s.catalogue;
  f->text = ReplaceLine(f->text, bad.line, bad.text);
  Database db;
  std::vector<Diagnostic> errors;
  EXPECT_FALSE(BuildDatabase(s, db, errors));
  // One bad line may set off further complaints, for instance when a class it should have defined
  // is then missing for the catalogue. The expected diagnostic may therefore stand anywhere in the
  // list, but file, line and reason must match in the same one.
  bool found = false;
  for (const auto& d : errors)
    found = found || (d.file == bad.file && d.line == bad.line && d.reason.find(bad.reason) != std::string::npos);
  // The full list goes into the failure text, so a changed message can be told from a missing
  // check.
  std::string all;
  for (const auto& d : errors) all += species::Format(d) + "\n";
  EXPECT_TRUE(found) << "expected " << bad.file << ":" << bad.line << " '" << bad.reason << "', got:\n" << all;
}

// Line numbers refer to SmallSources. Several limits come from the stored form: a pK is one byte
// of tenths, so 25.5 fits and 25.6 does not; log beta is one byte of fifths, so 5.3 falls between
// two steps and -0.2 is below zero. When a line of SmallSources moves, the numbers here must
// follow.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedSource,
    ::testing::Values(
        // acid-base systems
        BadLine{"acidbase.csv", 4, "3,acide éthanoïque,CH3COO-,4.75,,,,\"x\"", "not given to 0.1"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,(PO4)3-,7.2,2.1,,,\"x\"", "increasing order"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,(PO4)3-,2.1,,7.2,,\"x\"", "follows an empty pK"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,(PO4)3-,2.1,25.6,,,\"x\"", "outside 0.1..25.5"},
        BadLine{"acidbase.csv", 6, "7,acide phosphorique,(PO4)3-,2.1,,,,\"x\"", "expected 5"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,PO43-,2.1,,,,\"x\"", "parentheses"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,(PO4)3-,2.1,,,,", "no source"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,(PO4)3-,2.1", "expected 8 fields"},
        BadLine{"acidbase.csv", 3, "2,base forte,HO-,14.0,,,,\"x\"", "have no pK"},
        BadLine{"acidbase.csv", 6, "5,acide phosphorique,Cl-,2.1,,,,\"x\"", "already names another class"},
        BadLine{"acidbase.csv", 6, "5,\"acide phosphorique,(PO4)3-,2.1,,,,x", "malformed quoted field"},
        // pairs
        BadLine{"pairs.csv", 4, "logb,Cl-,Ag+,2,5.3,\"x\"", "not given to 0.2"},
        BadLine{"pairs.csv", 4, "logb,Cl-,Ag+,2,-0.2,\"x\"", "cannot be stored"},
        BadLine{"pairs.csv", 4, "logb,Cl-,Ag+,7,5.2,\"x\"", "1..6"},
        BadLine{"pairs.csv", 4, "logb,Cl-,Cu2+,2,5.2,\"x\"", "cation 'Cu2+' is not declared"},
        BadLine{"pairs.csv", 4, "logb,Br-,Ag+,2,5.2,\"x\"", "ligand 'Br-' is not declared"},
        BadLine{"pairs.csv", 4, "pKs,Cl-,Ag+,1:1,9.6,\"x\"", "second pKs"},
        BadLine{"pairs.csv", 4, "pKs,HO-,Ag+,1,7.7,\"x\"", "stoichiometry"},
        BadLine{"pairs.csv", 4, "logb,Cl-,Ag+,2,5.2,", "no source"},
        BadLine{"pairs.csv", 4, "logbeta,Cl-,Ag+,2,5.2,\"x\"", "unknown line kind"},
        BadLine{"pairs.csv", 1, "ligand,41,Cl-", "outside 2..40"},
        BadLine{"pairs.csv", 1, "ligand,2,Br-", "base form of no acid-base system"},
        BadLine{"pairs.csv", 2, "cation,1,Ag", "no positive charge"},
        // catalogue
        BadLine{"catalogue.csv", 3, "5,1,2,HCl,strong_acid,,,,", "outside the grid"},
        BadLine{"catalogue.csv", 3, "2,63,2,HCl,strong_acid,,,,", "never shown"},
        BadLine{"catalogue.csv", 3, "4,1,2,HCl,strong_acid,,,,", "new-product entry"},
        BadLine{"catalogue.csv", 3, "1,1,2,HCl,strong_acid,,,,", "already holds a product"},
        BadLine{"catalogue.csv", 3, "2,1,1,HCl,strong_acid,,,,", "already given"},
        BadLine{"catalogue.csv", 3, "2,1,254,HCl,strong_acid,,,,", "reserved"},
        BadLine{"catalogue.csv", 3, "2,1,2,HClHClHClHCl,strong_acid,,,,", "1 to 11 characters"},
        BadLine{"catalogue.csv", 3, "2,1,2,NaOH,strong_base,,,HO-,", "already given to another product"},
        BadLine{"catalogue.csv", 3, "2,1,2,HCl,strong,,,,", "kind 'strong'"},
        BadLine{"catalogue.csv", 4, "1,2,3,CH3COOH,acidbase,CH3COOH,1,,", "base form of no class"},
        BadLine{"catalogue.csv", 4, "1,2,3,CH3COOH,acidbase,CH3COO-,5,,", "outside 0..4"},
        BadLine{"catalogue.csv", 4, "1,2,3,CH3COOH,acidbase,CH3COO-,1,Cl-,", "needs the acid-base system"},
        BadLine{"catalogue.csv", 5, "2,2,4,NaCl,acidbase,Cl-,0,,", "must provide the ligand 'Cl-'"},
        BadLine{"catalogue.csv", 5, "2,2,4,NaCl,acidbase,Cl-,0,HO-,", "only a strong base"},
        BadLine{"catalogue.csv", 7, "1,20,6,Ag+,plain,,,,Ag+", "entry 100 or later"},
        BadLine{"catalogue.csv", 7, "1,53,6,AgNO3,plain,,,,Ag+", "bears its name"},
        BadLine{"catalogue.csv", 7, "1,53,6,Ag+,plain,,,,Ag+,7,256", "0..255"},
        BadLine{"catalogue.csv", 7, "1,53,6,Ag+,plain,,,,Ag+,7", "expected 9 or 11 fields"}));

// The byte order mark comes before the first line of each source. In pairs.csv that line is data,
// so a mark left in place would spoil the word "ligand"; in the other two it would hide the # of
// the heading.
TEST(SpeciesGenerator, WindowsLineEndsAndByteOrderMarkAreAccepted) {
  Sources s = SmallSources();
  for (species::SourceFile* f : {&s.acidbase, &s.pairs, &s.catalogue}) {
    std::string crlf = "\xEF\xBB\xBF";
    // Each newline becomes a carriage return and a newline. A carriage return left on a line would
    // end up in its last field.
    for (char c : f->text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    f->text = crlf;
  }
  Database db;
  std::vector<Diagnostic> errors;
  EXPECT_TRUE(BuildDatabase(s, db, errors)) << (errors.empty() ? "" : species::Format(errors[0]));
  EXPECT_EQ(db.products.size(), 6u);
}

// Cl- and Ag+ are each provided by one catalogue line. Dropping that line leaves a declared ligand
// or cation that no product brings into a system.
TEST(SpeciesGenerator, UnreachableLigandOrCationIsRefused) {
  for (const char* drop : {"2,2,4,NaCl,acidbase,Cl-,0,Cl-,", "1,53,6,Ag+,plain,,,,Ag+,7,9"}) {
    Sources s = SmallSources();
    std::string& t = s.catalogue.text;
    // The extra character erased is the newline, so the line disappears entirely and leaves no
    // blank one behind.
    t.erase(t.find(drop), std::string(drop).size() + 1);
    Database db;
    std::vector<Diagnostic> errors;
    EXPECT_FALSE(BuildDatabase(s, db, errors)) << drop;
    ASSERT_FALSE(errors.empty());
    // The fault is the absence of a line, so there is no line to name and the diagnostic carries
    // 0.
    EXPECT_EQ(errors.back().line, 0);
    EXPECT_NE(errors.back().reason.find("no product"), std::string::npos) << errors.back().reason;
  }
}

TEST(SpeciesGenerator, LigandFirstFoundOutsideTheScannedEntriesIsRefused) {
  // Entries 1 and 2 are not scanned for ligand names.
  Sources s = SmallSources();
  // NaCl and HCl exchange numbers and NaCl takes column 2 of row 1, which is entry 2. HCl moves to
  // column 4 of row 2, entry 8. Numbers and cells stay distinct, so what remains wrong is that the
  // sole provider of Cl- lies before entry 3.
  s.catalogue.text = ReplaceLine(s.catalogue.text, 3, "2,1,4,NaCl,acidbase,Cl-,0,Cl-,");
  s.catalogue.text = ReplaceLine(s.catalogue.text, 5, "4,2,2,HCl,strong_acid,,,,");
  Database db;
  std::vector<Diagnostic> errors;
  EXPECT_FALSE(BuildDatabase(s, db, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().reason.find("entries 3..249"), std::string::npos) << errors.back().reason;
}

// Runs the generator as a separate program, since the build depends on its exit status and its
// error output, which the direct calls to BuildDatabase do not cover.
TEST(SpeciesGenerator, AFaultySourceStopsTheBuildWithFileLineAndReason) {
  // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
  // array.
  char tmpl[] = "/tmp/kx_gen_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  auto write = [&](const species::SourceFile& f) {
    std::ofstream(dir + "/" + f.name, std::ios::binary) << f.text;
  };
  // Sources and results share one directory. Error output goes to a file there, is read back after
  // the run, and is returned with the status.
  auto run = [&] {
    std::string cmd = std::string(KX_GEN_SPECIES) + " " + dir + " " + dir + " 2>" + dir + "/err.txt";
    int status = std::system(cmd.c_str());
    std::ifstream in(dir + "/err.txt");
    std::ostringstream err;
    err << in.rdbuf();
    return std::pair{status, err.str()};
  };
  Sources s = SmallSources();
  write(s.acidbase);
  write(s.pairs);
  write(s.catalogue);
  auto [ok_status, ok_err] = run();
  EXPECT_EQ(ok_status, 0) << ok_err;
  // The first two sizes follow the sources, 6 products and 5 classes. The pair table has a fixed
  // size of 40 ligands by 40 cations, 1600 records, however few pairs are given.
  EXPECT_EQ(fs::file_size(dir + "/fic1.fic"), 6 * kCatalogueRecordBytes);
  EXPECT_EQ(fs::file_size(dir + "/pka.fic"), 5 * kPkaRecordBytes);
  EXPECT_EQ(fs::file_size(dir + "/pks.fic"), 1600 * kPksRecordBytes);

  // The line keeps its nine fields and gains a cation that pairs.csv does not declare. The message
  // must start with the path as passed on the command line, which lets the reader of a build log
  // open the right file.
  s.catalogue.text = ReplaceLine(s.catalogue.text, 3, "2,1,2,HCl,strong_acid,,,,Cu2+");
  write(s.catalogue);
  auto [bad_status, bad_err] = run();
  EXPECT_NE(bad_status, 0);
  EXPECT_NE(bad_err.find(dir + "/catalogue.csv:3: cation 'Cu2+' is not declared"), std::string::npos) << bad_err;
  // With an error code argument, a failed removal does not throw and so cannot turn a passed test
  // into a failed one.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

struct NameCase {
  const char* name;
  bool ok;
  // Compared for accepted names only; in the other rows it has no effect.
  int charge;
};

TEST(SpeciesGenerator, ConstituentNamesReadBackAsTheProgramReadsThem) {
  // A digit just before the sign is read as the charge, so a formula ending in an index needs
  // parentheses: (SO4)2- gives -2 and (NO2)- gives -1. A name has at most 11 characters, no blank
  // inside, and its sign at the end. Ag1+ is refused because a single charge is written without
  // the digit.
  const NameCase cases[] = {
      {"Cu2+", true, 2},     {"Fe3+", true, 3},     {"Ag+", true, 1},      {"Cl-", true, -1},
      {"(SO4)2-", true, -2}, {"(PO4)3-", true, -3}, {"Y4-", true, -4},     {"(NO2)-", true, -1},
      {"CH3COO-", true, -1}, {"NH3", true, 0},      {"en", true, 0},       {"(CH3)2NH", true, 0},
      {"(Hg2)2+", true, 2},  {"S2-", true, -2},
      {"SO42-", false, -2},  // the 2 of SO4 would be read as the charge
      {"NO2-", false, -2},   // read as NO, charge -2
      {"Ag1+", false, 1},    {"Fe5+", false, 1},  {"Cu 2+", false, 0}, {"H+O", false, 0},
      {"", false, 0},        {"ABCDEFGHIJKL", false, 0},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(species::CheckConstituentName(c.name).empty(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(species::ChargeOf(c.name), c.charge) << c.name;
    }
  }
  // Names are padded with blanks in the files: the charge is read before the first blank.
  EXPECT_EQ(species::ChargeOf("Cu2+       "), 2);
}

// Blanks around a field are dropped, a comma inside quotes belongs to the field, a doubled quote
// stands for one, and two commas in a row give an empty field. An unclosed quote, or text
// following a closing quote, makes the whole line malformed.
TEST(SpeciesGenerator, CsvFieldsAndQuotes) {
  std::vector<std::string> f;
  ASSERT_TRUE(species::SplitCsv(" a , \"b, \"\"c\"\"\" ,,d", f));
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0], "a");
  EXPECT_EQ(f[1], "b, \"c\"");
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(f[3], "d");
  EXPECT_FALSE(species::SplitCsv("\"open", f));
  EXPECT_FALSE(species::SplitCsv("\"a\"b,c", f));
}

// The generator and the program each have their own character table. A byte is taken to Unicode by
// the program's and back by the generator's, so a difference in either one shows up.
TEST(SpeciesGenerator, Cp437MappingAgreesWithTheProgram) {
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    std::string utf8;
    // Encode the code point as UTF-8.
    if (cp < 0x800) {
      // Two bytes suffice below U+0800: é is U+00E9 and becomes C3 A9. The one-byte form is not
      // needed, since the upper half of the code page holds no ASCII character.
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Box drawing characters take three bytes: │ is U+2502 and becomes E2 94 82. Four bytes are
      // not needed, as the code page has nothing above U+FFFF.
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    std::string out;
    ASSERT_TRUE(species::Utf8ToCp437(utf8, out)) << std::hex << b;
    ASSERT_EQ(out.size(), 1u);
    // The cast matters where char is signed: the byte 0x82 would otherwise compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(out[0]), b);
  }
  std::string out;
  EXPECT_FALSE(species::Utf8ToCp437("€", out));      // no such character
  EXPECT_FALSE(species::Utf8ToCp437("\xC3", out));   // cut sequence
  EXPECT_FALSE(species::Utf8ToCp437("a\tb", out));   // control character
}

// ---- Byte layouts: written by the generator, read by the program ---------

TEST(SpeciesLayout, EveryRecordRoundTrips) {
  // Each of the three files is checked both ways. Fields read by the program are compared with the
  // generator's data, then the record is packed again and compared byte for byte, which also
  // catches a byte that no field comparison looks at.
  Database db;
  std::vector<Diagnostic> errors;
  ASSERT_TRUE(BuildDatabase(SmallSources(), db, errors));

  std::vector<std::uint8_t> fic1 = species::CatalogueImage(db);
  ASSERT_EQ(fic1.size(), db.products.size() * kCatalogueRecordBytes);
  for (std::size_t k = 0; k < db.products.size(); ++k) {
    const species::Product& want = db.products[k];
    const byte* bytes = fic1.data() + k * kCatalogueRecordBytes;
    INPROD got = UnpackInprod(bytes, kCatalogueRecordBytes);
    EXPECT_EQ(got.CIND, want.number);
    // Names are padded with blanks to their 11 characters, so the expected name is padded and cut
    // in the same way.
    EXPECT_EQ(got.CNOM.str(), (want.name + "           ").substr(0, 11));
    EXPECT_EQ(got.CTI, want.column);
    EXPECT_EQ(got.CTJ, want.row);
    EXPECT_EQ(got.CIAB, want.ciab);
    EXPECT_EQ(got.CJAB, want.cjab);
    EXPECT_EQ(got.CIPR, want.cipr);
    EXPECT_EQ(got.CJPR, want.cjpr);
    EXPECT_EQ(got.CCOND, want.ccond);
    EXPECT_EQ(got.CEPS, want.ceps);
    // CC is filled in later for a chosen product, as the editor tests do; unpacking a catalogue
    // record must leave it at zero.
    EXPECT_EQ(got.CC, 0.0);
    byte again[kCatalogueRecordBytes];
    PackInprod(got, again, kCatalogueRecordBytes);
    EXPECT_EQ(0, std::memcmp(again, bytes, kCatalogueRecordBytes)) << "record " << k;
  }

  std::vector<std::uint8_t> pka = species::PkaImage(db);
  ASSERT_EQ(pka.size(), db.classes.size() * kPkaRecordBytes);
  for (std::size_t k = 0; k < db.classes.size(); ++k) {
    const byte* bytes = pka.data() + k * kPkaRecordBytes;
    PkaRecord got = UnpackPka(bytes);
    EXPECT_EQ(got.full_name.str(), db.classes[k].full_name);
    EXPECT_EQ(got.name.str(), (db.classes[k].base + "           ").substr(0, 11));
    // The program's arrays start at index 1 and the generator's at 0, hence the shift here and in
    // the log beta loop below.
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(got.pk_tenths[j], db.classes[k].pk_tenths[static_cast<std::size_t>(j - 1)]);
    byte again[kPkaRecordBytes];
    PackPka(got, again);
    EXPECT_EQ(0, std::memcmp(again, bytes, kPkaRecordBytes)) << "class " << k + 1;
  }

  std::vector<std::uint8_t> pks = species::PksImage(db);
  ASSERT_EQ(pks.size(), 1600 * kPksRecordBytes);
  // Every pair is compared, including those the sources do not mention, which must hold the same
  // empty record on both sides.
  for (std::size_t k = 0; k < 1600; ++k) {
    const byte* bytes = pks.data() + k * kPksRecordBytes;
    PksRecord got = UnpackPks(bytes);
    const species::PairRecord& want = db.pairs[k];
    EXPECT_EQ(got.ligand_count, want.ligand_count);
    EXPECT_EQ(got.cation_count, want.cation_count);
    EXPECT_EQ(got.pks_tenths, want.pks_tenths);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(got.logb_fifths[n], want.logb_fifths[static_cast<std::size_t>(n - 1)]);
    byte again[kPksRecordBytes];
    PackPks(got, again);
    EXPECT_EQ(0, std::memcmp(again, bytes, kPksRecordBytes)) << "pair " << k;
  }
}

TEST(SpeciesLayout, SignedAndExtremeFieldsKeepTheirValue) {
  PksRecord r;
  r.pks_tenths = -5;
  r.logb_fifths[6] = 255;
  byte b[kPksRecordBytes];
  PackPks(r, b);
  // The pKs takes two bytes, low byte first, after the two one-byte counts. -5 is FFFB in two's
  // complement, stored as FB FF; reading it without its sign would give a solid with a huge pKs.
  EXPECT_EQ(b[2], 0xFB);
  EXPECT_EQ(b[3], 0xFF);
  PksRecord back = UnpackPks(b);
  EXPECT_EQ(back.pks_tenths, -5);
  EXPECT_EQ(PksValue(back.pks_tenths), 0.0);  // no precipitate
  // 255 is the largest value of the byte, and 255 / 5 = 51.
  EXPECT_DOUBLE_EQ(LogBetaValue(back.logb_fifths[6]), 51.0);
  r.pks_tenths = 85;
  EXPECT_DOUBLE_EQ(PksValue(r.pks_tenths), 8.5);

  // A length byte above the capacity is clamped, never read past the field.
  byte p[kPkaRecordBytes]{};
  // Offset 22 is the length byte of the name, which follows the full name's 22 bytes; its 11
  // characters start at offset 23.
  p[22] = 200;
  std::memset(p + 23, 'X', 11);
  EXPECT_EQ(UnpackPka(p).name.length(), 11);
}

// Counting starts at pK1: a value that follows an empty first pK does not count, so 0, 0, 50, 0
// gives 0 and not 1.
TEST(SpeciesLayout, AcidityCount) {
  struct Case {
    byte pk[4];
    int count;
  } cases[] = {{{45, 0, 0, 0}, 1}, {{0, 0, 0, 0}, 0}, {{21, 72, 124, 0}, 3}, {{22, 31, 63, 109}, 4}, {{0, 0, 50, 0}, 0}};
  for (const Case& c : cases) {
    PkaRecord r;
    for (int j = 1; j <= 4; ++j) r.pk_tenths[j] = c.pk[j - 1];
    EXPECT_EQ(PkaCount(r), c.count) << int(c.pk[0]) << "," << int(c.pk[1]);
  }
}

// ---- Readers on files written by the test --------------------------------

class DatabaseFiles : public ProgramTest {
 public:
  // Public because the case tables below call it through a DatabaseFiles reference, which a test
  // class derived from this one may not do with a protected member. Writing a name again replaces
  // the former contents.
  void WriteBytes(const std::string& name, const std::vector<byte>& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    char tmpl[] = "/tmp/kx_species_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The readers find their files by putting NOMPROG in front of the name, so the final slash is
    // needed.
    NOMPROG = dir_ + "/";
    // BuildCatalogueGrid takes the label of the new-product cell from this text; setting it here
    // keeps the expected name independent of the program's message files.
    TMC[87] = "*Nouveau*";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ProgramTest::TearDown();
  }
  // One catalogue record in file form. The class, ligand and cation numbers default to 0, which
  // stands for none.
  static std::vector<byte> Record(int cind, const char* name, int col, int row, int ciab = 0, int cipr = 0,
                                  int cjpr = 0) {
    INPROD p;
    p.CIND = static_cast<integer>(cind);
    p.CNOM = name;
    p.CTI = static_cast<byte>(col);
    p.CTJ = static_cast<byte>(row);
    p.CIAB = static_cast<byte>(ciab);
    p.CIPR = static_cast<byte>(cipr);
    p.CJPR = static_cast<byte>(cjpr);
    std::vector<byte> b(kCatalogueRecordBytes);
    PackInprod(p, b.data(), kCatalogueRecordBytes);
    return b;
  }
  static void Append(std::vector<byte>& to, const std::vector<byte>& more) { to.insert(to.end(), more.begin(), more.end()); }
  // Runs body and expects the controlled fatal end; returns the message shown.
  std::string ExpectFatal(const std::function<void()>& body) {
    // The fatal end is seen here as the value 2 returned by Run. The two screen rows are joined
    // with nothing between them, so a phrase cut by the edge of the first row is still found.
    EXPECT_EQ(Run(body), 2);
    return Row(1) + Row(2);
  }
  std::string dir_;
};

TEST_F(DatabaseFiles, EmptyCatalogueHoldsOnlyTheNewProductEntry) {
  // A file of zero bytes is a valid catalogue of no records, unlike a missing file, which is
  // fatal.
  WriteBytes("fic1.fic", {});
  CatalogueGrid grid;
  BuildCatalogueGrid(grid);
  for (int r = 1; r <= 64; ++r) {
    for (int c = 1; c <= 4; ++c) {
      // Unused cells still carry their own column and row, so code walking the 256 entries can
      // rely on the position fields without checking whether a product is there.
      const INPROD& e = grid[GridEntry(c, r)];
      EXPECT_EQ(e.CTI, c);
      EXPECT_EQ(e.CTJ, r);
      if (c == 4 && r == 1) {
        EXPECT_EQ(e.CIND, 255);
        EXPECT_EQ(e.CNOM.str(), "*Nouveau*");
      } else {
        EXPECT_EQ(e.CIND, 0);
        EXPECT_EQ(e.CNOM.str(), "           ");
        // The three fields are unsigned bytes, so a sum of 0 means that each of them is 0.
        EXPECT_EQ(e.CIAB + e.CIPR + e.CJPR, 0);
      }
    }
  }
}

TEST_F(DatabaseFiles, GridRulesLaterRecordWinsAndTheNewProductCellIsKept) {
  std::vector<byte> f;
  Append(f, Record(1, "first", 2, 3, 5));
  Append(f, Record(7, "Cu2+", 1, 64, 0, 0, 2));  // row 64 can hold a product
  Append(f, Record(2, "second", 2, 3, 6));       // same cell, later record
  Append(f, Record(3, "intruder", 4, 1, 7));     // on the new-product cell
  WriteBytes("FIC1.FIC", f);                     // any case of the name is found
  CatalogueGrid grid;
  BuildCatalogueGrid(grid);
  EXPECT_EQ(grid[GridEntry(2, 3)].CIND, 2);
  EXPECT_EQ(grid[GridEntry(2, 3)].CNOM.str(), "second");
  EXPECT_EQ(grid[GridEntry(2, 3)].CIAB, 6);
  EXPECT_EQ(grid[GridEntry(1, 64)].CJPR, 2);
  // Number 255 and class 0 show that nothing of the fourth record, not even its class 7, reached
  // the cell.
  EXPECT_EQ(grid[GridEntry(4, 1)].CIND, 255);
  EXPECT_EQ(grid[GridEntry(4, 1)].CIAB, 0);
}

TEST_F(DatabaseFiles, FaultyFilesEndTheProgramWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(DatabaseFiles&)> make;
    std::function<void()> read;
    const char* shown;  // part of the message
  };
  // Each case prepares the directory, then makes the read that must fail. Sizes show where the
  // limits lie: a catalogue record has 22 bytes, so one byte less gives the 21 of the message, and
  // 40 pair records cover ligand 1 alone, which puts ligand 2 with cation 1 just past the end.
  const Case cases[] = {
      {"cell outside the grid",
       [](DatabaseFiles& t) {
         std::vector<byte> f = Record(1, "ok", 1, 1);
         Append(f, Record(2, "bad", 5, 2));
         t.WriteBytes("fic1.fic", f);
       },
       [] {
         CatalogueGrid g;
         BuildCatalogueGrid(g);
       },
       "FIC1.FIC : enregistrement 2"},
      {"row 0",
       [](DatabaseFiles& t) { t.WriteBytes("fic1.fic", Record(2, "bad", 1, 0)); },
       [] {
         CatalogueGrid g;
         BuildCatalogueGrid(g);
       },
       "hors de la grille"},
      {"truncated catalogue",
       [](DatabaseFiles& t) {
         std::vector<byte> f = Record(1, "ok", 1, 1);
         f.pop_back();
         t.WriteBytes("fic1.fic", f);
       },
       [] {
         CatalogueGrid g;
         BuildCatalogueGrid(g);
       },
       "FIC1.FIC : taille de 21 octets"},
      {"missing catalogue", [](DatabaseFiles&) {},
       [] {
         CatalogueGrid g;
         BuildCatalogueGrid(g);
       },
       "Lecture impossible du fichier FIC1.FIC"},
      {"class beyond the end",
       [](DatabaseFiles& t) { t.WriteBytes("pka.fic", std::vector<byte>(2 * kPkaRecordBytes)); },
       [] { ReadPka(3); }, "PKA.FIC : classe acide-base 3 : enregistrement 3 absent (le fichier en compte 2)"},
      {"class 0",
       [](DatabaseFiles& t) { t.WriteBytes("pka.fic", std::vector<byte>(2 * kPkaRecordBytes)); },
       [] { ReadPka(0); }, "PKA.FIC"},
      {"odd pka size",
       [](DatabaseFiles& t) { t.WriteBytes("pka.fic", std::vector<byte>(kPkaRecordBytes + 3)); },
       [] { ReadPka(1); }, "pas un multiple de 38"},
      {"short pair table",
       [](DatabaseFiles& t) { t.WriteBytes("pks.fic", std::vector<byte>(40 * kPksRecordBytes)); },
       [] { ReadPks(2, 1); }, "PKS.FIC : couple ligand 2, cation 1"},
      {"pair outside the table",
       [](DatabaseFiles& t) { t.WriteBytes("pks.fic", std::vector<byte>(1600 * kPksRecordBytes)); },
       [] { ReadPks(1, 41); }, "hors de la table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files of the case before must go: the missing catalogue case writes nothing and relies on an
    // empty directory.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    c.make(*this);
    std::string shown = ExpectFatal(c.read);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
  }
}

// The reporting forms (for files that did not come with the installation)
// answer with the same messages and leave the program running.
TEST_F(DatabaseFiles, ReportingFormsGiveTheFaultAndLetTheProgramGoOn) {
  std::string fault;
  std::vector<byte> cut = Record(1, "ok", 1, 1);
  cut.pop_back();
  WriteBytes("fic1.fic", cut);
  CatalogueGrid g;
  EXPECT_FALSE(BuildCatalogueGrid(g, fault));
  EXPECT_NE(fault.find("FIC1.FIC : taille de 21 octets"), std::string::npos) << fault;

  // The product refers to class 3 while the table has two classes, and the pair table is short as
  // well. The size of the pair table is reported first; the class shows up once that file has been
  // put right.
  WriteBytes("fic1.fic", Record(1, "ok", 1, 1, 3));
  WriteBytes("pka.fic", std::vector<byte>(2 * kPkaRecordBytes));
  WriteBytes("pks.fic", std::vector<byte>(40 * kPksRecordBytes));
  EXPECT_FALSE(CheckDatabases(fault));
  EXPECT_NE(fault.find("PKS.FIC : 40 enregistrements au lieu de 1600"), std::string::npos) << fault;
  PkaRecord pka;
  EXPECT_FALSE(ReadPka(3, pka, fault));
  EXPECT_NE(fault.find("PKA.FIC : classe acide-base 3 : enregistrement 3 absent"), std::string::npos) << fault;
  PksRecord pks;
  EXPECT_FALSE(ReadPks(1, 41, pks, fault));
  EXPECT_NE(fault.find("hors de la table"), std::string::npos) << fault;

  WriteBytes("pks.fic", std::vector<byte>(1600 * kPksRecordBytes));
  EXPECT_FALSE(CheckDatabases(fault));  // class 3 of a two-class table
  EXPECT_NE(fault.find("classe acide-base 3 absente de PKA.FIC"), std::string::npos) << fault;
  // Class 2 is the last one the table holds, so the reference is now within range and the three
  // files agree.
  WriteBytes("fic1.fic", Record(1, "ok", 1, 1, 2));
  EXPECT_TRUE(CheckDatabases(fault)) << fault;
  EXPECT_TRUE(BuildCatalogueGrid(g, fault)) << fault;
  EXPECT_TRUE(ReadPks(40, 40, pks, fault)) << fault;
}

// Files of the right size whose records hold what the model cannot use
// (random bytes gave solids such as "(Cu)109(SO4)170)s") are refused at the
// start, naming the first such record.
TEST_F(DatabaseFiles, RecordsTheModelCannotUseAreNamed) {
  // Builds a pair table that is empty but for one record. The index counts from 0 and the messages
  // from 1: index 41 is record 42, which is ligand 2 with cation 2, since (2 - 1) * 40 + (2 - 1) =
  // 41.
  auto pks_with = [](int record, int ligands, int cations, int pks_tenths) {
    std::vector<byte> pks(1600 * kPksRecordBytes);
    PksRecord r;
    r.ligand_count = static_cast<byte>(ligands);
    r.cation_count = static_cast<byte>(cations);
    r.pks_tenths = static_cast<integer>(pks_tenths);
    PackPks(r, pks.data() + static_cast<std::size_t>(record) * kPksRecordBytes);
    return pks;
  };
  std::vector<byte> random_pks(1600 * kPksRecordBytes);
  unsigned seed = 12345;
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. Bits 16 to 23
  // are used because the low bits of such a generator repeat after a short cycle.
  for (byte& b : random_pks) b = static_cast<byte>((seed = seed * 1103515245u + 12345u) >> 16);
  std::vector<byte> long_name_pka(2 * kPkaRecordBytes);
  // This is the length byte of the second class's name. The reader clamps such a length, so it
  // would go unnoticed if the check did not look at the stored byte.
  long_name_pka[kPkaRecordBytes + 22] = 200;
  struct Case {
    const char* what;
    std::vector<byte> pka, pks;
    const char* shown;  // empty: the files are sound
  };
  const std::vector<byte> pka(2 * kPkaRecordBytes);
  // The sound cases mark the edges: up to six ligands and six cations, a pKs of 59.9 but not 60,
  // and counts that do not matter when the pKs is 0 because there is no solid to build from them.
  const Case cases[] = {
      {"a sound precipitate", pka, pks_with(41, 2, 1, 85), ""},
      {"six of each at pKs 59.9", pka, pks_with(41, 6, 6, 599), ""},
      {"counts ignored without a precipitate", pka, pks_with(41, 109, 170, 0), ""},
      {"109 cations", pka, pks_with(41, 1, 109, 85),
       "PKS.FIC : couple ligand 2, cation 2 (enregistrement 42) : précipité de 1 ligands et 109 cations"},
      {"no ligand", pka, pks_with(0, 0, 1, 85), "couple ligand 1, cation 1 (enregistrement 1)"},
      {"pKs 60", pka, pks_with(1599, 1, 1, 600), "couple ligand 40, cation 40 (enregistrement 1600) : pKs 60,0"},
      {"random bytes", pka, random_pks, "PKS.FIC : couple ligand"},
      {"a name longer than its field", long_name_pka, pks_with(0, 0, 0, 0),
       "PKA.FIC : classe acide-base 2 : longueur de nom 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three files are written again for each case, so a fault found can come only from the
    // tables of that case.
    WriteBytes("fic1.fic", Record(1, "ok", 1, 1, 2));
    WriteBytes("pka.fic", c.pka);
    WriteBytes("pks.fic", c.pks);
    std::string fault;
    const bool sound = CheckDatabases(fault);
    // An empty expected text means the files are sound. The fault is in the program's code page,
    // so it is converted before being compared with the accented texts above.
    EXPECT_EQ(sound, *c.shown == 0) << ToUtf8(fault);
    if (!sound) {
      EXPECT_NE(ToUtf8(fault).find(c.shown), std::string::npos) << ToUtf8(fault);
    }
  }
  std::vector<byte> catalogue = Record(1, "ok", 1, 1, 2);
  // Offset 2 is the length byte of the product name, after the two bytes of its number; 12 is one
  // more than the name can hold.
  catalogue[2] = 12;
  WriteBytes("fic1.fic", catalogue);
  // The last case left a class table with a bad name length, so a sound one replaces it. The empty
  // pair table from that case stays, which leaves the catalogue as the one faulty file.
  WriteBytes("pka.fic", pka);
  std::string fault;
  EXPECT_FALSE(CheckDatabases(fault));
  EXPECT_NE(ToUtf8(fault).find("FIC1.FIC : enregistrement 1"), std::string::npos) << ToUtf8(fault);
}

TEST_F(DatabaseFiles, ReadersReturnTheStoredRecords) {
  std::vector<byte> pka(3 * kPkaRecordBytes);
  PkaRecord acetic;
  acetic.full_name = Cp437("acide éthanoïque");
  acetic.name = "CH3COO-    ";
  acetic.pk_tenths[1] = 48;
  // Class 3 is the third record, two record lengths into the file.
  PackPka(acetic, pka.data() + 2 * kPkaRecordBytes);
  WriteBytes("pka.fic", pka);
  PkaRecord r = ReadPka(3);
  EXPECT_EQ(r.name.str(), "CH3COO-    ");
  EXPECT_EQ(r.full_name.str(), Cp437("acide éthanoïque"));
  EXPECT_DOUBLE_EQ(PkValue(r.pk_tenths[1]), 4.8);

  std::vector<byte> pks(1600 * kPksRecordBytes);
  PksRecord pair;
  pair.ligand_count = 2;
  pair.cation_count = 1;
  pair.pks_tenths = 85;
  pair.logb_fifths[2] = 255;
  PackPks(pair, pks.data() + ((40 - 1) * 40 + (40 - 1)) * kPksRecordBytes);  // the last record
  // The mixed case of the name is deliberate: the reader must find the file whatever case it was
  // installed with.
  WriteBytes("pKs.fic", pks);
  PksRecord p = ReadPks(40, 40);
  EXPECT_EQ(p.ligand_count, 2);
  EXPECT_DOUBLE_EQ(PksValue(p.pks_tenths), 8.5);
  EXPECT_DOUBLE_EQ(LogBetaValue(p.logb_fifths[2]), 51.0);
  // The first record is still empty, so a reader that ignored its arguments and returned the last
  // record would be caught.
  EXPECT_EQ(ReadPks(1, 1).pks_tenths, 0);
}

// A ligand row has no name of its own in the files. It is taken from the first product that
// provides it, through the base form of that product's acid-base class.
TEST_F(DatabaseFiles, LigandRowNamesComeFromTheFirstScannedEntry) {
  std::vector<byte> pka(4 * kPkaRecordBytes);
  PkaRecord chloride;
  chloride.name = "Cl-";
  PackPka(chloride, pka.data() + 3 * kPkaRecordBytes);  // class 4
  PkaRecord other;
  other.name = "other";
  PackPka(other, pka.data() + 2 * kPkaRecordBytes);  // class 3
  WriteBytes("pka.fic", pka);
  std::vector<byte> f;
  Append(f, Record(1, "skipped", 2, 1, 3, 5));   // entry 2: not scanned
  Append(f, Record(2, "NaCl", 3, 1, 4, 5));      // entry 3: the first scanned
  Append(f, Record(3, "KCl", 1, 2, 3, 5));       // entry 5: later
  Append(f, Record(4, "late", 2, 63, 3, 6));     // entry 250: beyond the scan
  Append(f, Record(5, "orphan", 1, 3, 0, 7));    // a ligand without acid-base class
  WriteBytes("fic1.fic", f);
  CatalogueGrid grid;
  BuildCatalogueGrid(grid);
  // Row 1 is named although no product of this catalogue provides it.
  EXPECT_EQ(LigandRowName(grid, 1), "HO-");
  // Entry 3 leads to class 4, Cl-. Going on to entry 5 would give class 3 and "other".
  EXPECT_EQ(LigandRowName(grid, 5), "Cl-");
  EXPECT_EQ(LigandRowName(grid, 6), "");
  EXPECT_EQ(LigandRowName(grid, 8), "");
  // Without an acid-base class to consult, the product's own name serves.
  EXPECT_EQ(LigandRowName(grid, 7), "orphan");
}

// ---- The installed databases ---------------------------------------------

class InstalledDatabases : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    NOMPROG = std::string(KX_BUILD_DIR) + "/";
    BuildCatalogueGrid(grid);
  }
  // Grid entry of the product named `name`; fails the test when absent.
  const INPROD& Product(const std::string& name) {
    // Stored names are padded with blanks, so each is cut at its first blank before the
    // comparison; a name that fills all 11 characters is compared whole.
    for (int e = 1; e <= 256; ++e)
      if (grid[e].CNOM.str().substr(0, grid[e].CNOM.str().find(' ')) == name) return grid[e];
    ADD_FAILURE() << name << " not in the catalogue";
    // The failure is already recorded and does not stop the test, so a valid entry is returned for
    // the caller to go on with.
    return grid[2 * 4 + 1];
  }
  CatalogueGrid grid;
};

TEST_F(InstalledDatabases, TextbookConstantsReadBack) {
  // Ethanoic acid: pKa 4.757 (NIST 46), stored 4.8.
  const INPROD& acid = Product("CH3COOH");
  EXPECT_EQ(acid.CJAB, 1);
  PkaRecord ethanoic = ReadPka(acid.CIAB);
  EXPECT_EQ(ethanoic.name.str(), "CH3COO-    ");
  EXPECT_EQ(ethanoic.pk_tenths[1], 48);
  EXPECT_EQ(PkaCount(ethanoic), 1);
  // The acid and its sodium salt point to the same class; they differ in the protons they bring,
  // not in their constants.
  EXPECT_EQ(ReadPka(Product("CH3COONa").CIAB).name, ethanoic.name);

  // AgCl: pKs 9.75, stored 9.8, one chloride for one silver.
  PksRecord agcl = ReadPks(Product("NaCl").CIPR, Product("Ag+").CJPR);
  EXPECT_EQ(agcl.pks_tenths, 98);
  EXPECT_EQ(agcl.ligand_count, 1);
  EXPECT_EQ(agcl.cation_count, 1);

  // Cu(NH3)4 2+: log beta4 12.35, stored 12.4; no solid.
  PksRecord cu_nh3 = ReadPks(Product("NH3").CIPR, Product("Cu2+").CJPR);
  // Stored in steps of 0.2, 12.35 becomes 12.4, held as 62 fifths. A pKs of 0 or less below means
  // the pair forms no solid.
  EXPECT_DOUBLE_EQ(LogBetaValue(cu_nh3.logb_fifths[4]), 12.4);
  EXPECT_LE(cu_nh3.pks_tenths, 0);

  // Ag2CrO4: one chromate for two silver ions (Mohr titration).
  PksRecord ag2cro4 = ReadPks(Product("K2CrO4").CIPR, Product("Ag+").CJPR);
  EXPECT_EQ(ag2cro4.ligand_count, 1);
  EXPECT_EQ(ag2cro4.cation_count, 2);
  EXPECT_EQ(ag2cro4.pks_tenths, 119);

  // Phosphoric acid: three acidities.
  PkaRecord phosphoric = ReadPka(Product("H3PO4").CIAB);
  EXPECT_EQ(PkaCount(phosphoric), 3);
  EXPECT_EQ(phosphoric.name.str(), "(PO4)3-    ");
}

TEST_F(InstalledDatabases, AddedProductsReadBackAndOldNumbersStay) {
  struct Case {
    const char* name;       // as shown (UTF-8)
    int number, col, row;   // kept once published: saved systems refer to them
    const char* base;       // base form of its system
    int protons;
    // Values left out of the braces are 0, so {48} stands for one pK followed by three empty ones,
    // and the comparison also checks that the file holds no extra pK.
    std::array<int, 4> pk;  // tenths
  };
  const Case cases[] = {
      // older entries keep their numbers and cells
      {"CH3COOH", 37, 1, 12, "CH3COO-", 1, {48}},
      {"NaH2PO4", 9, 2, 3, "(PO4)3-", 2, {21, 72, 124}},
      {"NH2CH2COOH", 63, 3, 18, "NH2CH2COO-", 1, {23, 98}},
      // added acids and salts
      {"C2H5COOH", 115, 1, 19, "C2H5COO-", 1, {49}},         // 4.874
      {"C3H7COONa", 118, 4, 19, "C3H7COO-", 0, {48}},        // 4.820
      {"C7H6O3", 119, 1, 20, "(C7H4O3)2-", 2, {31, 137}},    // salicylic
      {"NaC7H5O3", 120, 2, 20, "(C7H4O3)2-", 1, {31, 137}},
      {"C3H7NO2", 121, 3, 20, "(C3H6NO2)-", 1, {23, 97}},    // alanine
      {"KH2PO4", 124, 2, 21, "(PO4)3-", 2, {21, 72, 124}},
      // indicators, in their acid colour form
      {"bl.thymol", 127, 1, 25, "(BT)2-", 2, {17, 89}},
      {"BBP", 128, 2, 25, "(BBP)2-", 1, {40}},
      {"rouge-méth", 129, 3, 25, "RM-", 1, {51}},
      {"hélianthine", 130, 4, 25, "Hel-", 1, {37}},
      {"BBT", 131, 1, 26, "(BBT)2-", 1, {70}},
      {"phénolphtal", 132, 4, 26, "Phph-", 1, {96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is in UTF-8 and the grid in the program's code page; without the conversion the
    // accented indicator names would not be found.
    const INPROD& p = Product(Cp437(c.name));
    EXPECT_EQ(p.CIND, c.number);
    EXPECT_EQ(p.CTI, c.col);
    EXPECT_EQ(p.CTJ, c.row);
    EXPECT_EQ(p.CJAB, c.protons);
    PkaRecord r = ReadPka(p.CIAB);
    EXPECT_EQ(r.name.str(), (std::string(c.base) + "           ").substr(0, 11));
    int count = 0;
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(r.pk_tenths[j], c.pk[static_cast<std::size_t>(j - 1)]) << "pK" << j;
      // Counts the pKs expected, to be compared with PkaCount; the two agree because the values in
      // the table are given from pK1 on without a gap.
      count += c.pk[static_cast<std::size_t>(j - 1)] > 0;
    }
    EXPECT_EQ(PkaCount(r), count);
  }
  // Sodium cyanide precipitates and complexes the cations as KCN does.
  const INPROD& nacn = Product("NaCN");
  EXPECT_EQ(nacn.CIAB, Product("KCN").CIAB);
  EXPECT_EQ(nacn.CIPR, Product("KCN").CIPR);
  EXPECT_EQ(nacn.CJAB, 0);
  EXPECT_EQ(LigandRowName(grid, nacn.CIPR), "CN-        ");
  EXPECT_EQ(Product("K2HPO4").CIPR, Product("Na3PO4").CIPR);
}

TEST_F(InstalledDatabases, LayoutTheScreensRelyOn) {
  const INPROD& fresh = grid[GridEntry(4, 1)];
  EXPECT_EQ(fresh.CIND, 255);
  // Entry 1 is the strong base whose information screen lists the hydroxides.
  EXPECT_EQ(grid[1].CIAB, 2);
  EXPECT_EQ(grid[1].CIPR, 1);
  // The first two classes have fixed places: the strong acid's and the strong base's. Adding a
  // system ahead of them in acidbase.csv would break this.
  EXPECT_EQ(ReadPka(1).name.str().substr(0, 4), "H3O+");
  EXPECT_EQ(ReadPka(2).name.str().substr(0, 3), "HO-");
  int cations = 0;
  for (int e = 1; e <= 256; ++e) {
    const INPROD& p = grid[e];
    EXPECT_LE(p.CTJ, 64);
    // Rows 63 and 64 exist in the grid but cannot be reached on the screen, so a product there
    // would be lost to the user.
    if (p.CTJ > 62) {
      EXPECT_EQ(p.CIND, 0) << "row " << int(p.CTJ) << " cannot be picked";
    }
    // Cation products stand at entry 100 or later and have no acid-base class.
    if (p.CJPR > 0) {
      ++cations;
      EXPECT_GE(e, 100) << p.CNOM.str();
      EXPECT_EQ(p.CIAB, 0) << p.CNOM.str();
    }
    // Every ligand can be named on the information screen.
    if (p.CIPR > 1) {
      EXPECT_FALSE(LigandRowName(grid, p.CIPR).empty()) << p.CNOM.str();
    }
  }
  EXPECT_GE(cations, 20);
}

TEST(InstalledSources, TheCheckedInSourcesBuild) {
  // The sources of the repository pass every check, and the build installed what they produce.
  Sources s;
  const std::string src = std::string(KX_SOURCE_DIR) + "/data/species/";
  for (auto [file, name] : {std::pair{&s.acidbase, "acidbase.csv"}, {&s.pairs, "pairs.csv"}, {&s.catalogue, "catalogue.csv"}}) {
    // Read in binary so that the generator sees the bytes as they are in the repository, line ends
    // included.
    std::ifstream in(src + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    *file = {name, text.str()};
  }
  Database db;
  std::vector<Diagnostic> errors;
  ASSERT_TRUE(BuildDatabase(s, db, errors)) << species::Format(errors.front());
  EXPECT_GE(db.classes.size(), 40u);
  EXPECT_GE(db.ligands.size(), 15u);
  EXPECT_GE(db.cations.size(), 20u);
  // A file that cannot be opened gives an empty vector, so a missing installed file fails the
  // comparison below instead of passing unseen.
  auto installed = [](const char* name) {
    std::ifstream in(std::string(KX_BUILD_DIR) + "/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  // Byte for byte equality ties the installed files to the sources: a source edited without
  // building again fails here.
  EXPECT_EQ(installed("fic1.fic"), species::CatalogueImage(db));
  EXPECT_EQ(installed("pka.fic"), species::PkaImage(db));
  EXPECT_EQ(installed("pks.fic"), species::PksImage(db));
}

}  // namespace
}  // namespace kx
