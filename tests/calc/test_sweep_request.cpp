// The calculator's sweep on the titration library, without the program's
// tables: the "sweep" section read into a request, the runs written as
// CSV, the databases found and checked beside the program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/data_files.h"
#include "calc/sweep_request.h"
#include "titration/number_text.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using titration::Quantity;

// A final newline adds no entry: "a\nb\n" gives two lines and an empty text gives none, so row
// counts below compare directly with point counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// The added comma closes the last cell, since getline would otherwise drop an empty one at the
// end: "a,," becomes "a,,," and gives three cells, two of them empty. Quotes get no special
// treatment, so a comma inside a name would split it.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream ss(row + ",");
  for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
  return cells;
}

// The counts here set the list bounds quoted in the refusals below: one pKa for NH3, two complexes
// and no precipitate give "au plus 1", "au plus 2" and "au plus 0". The order NH3, Cu2+ also
// decides the column order in the table test, and V0 and Vmax are the values that the DVO and DVM
// increments shift.
titration::System CopperAmmonia() {
  titration::System s;
  s.model.constituents = {{"NH3", {9.24}}, {"Cu2+", {}}};
  s.model.complexes = {{4.01, {{"Cu2+", 1}, {"NH3", 1}}}, {7.45, {{"Cu2+", 1}, {"NH3", 2}}}};
  s.model.beaker = {{"Cu2+", 0.01}};
  s.model.burette = {{"NH3", 0.1}};
  s.V0 = 10;
  s.Vmax = 20;
  return s;
}

// For sections that must be accepted. A failure is recorded with EXPECT because ASSERT needs a
// void function, so the request is returned even then and the caller goes on.
titration::Request Read(const std::string& section, int runs = 1) {
  titration::Request request;
  std::string error;
  EXPECT_TRUE(ReadSweepRequest(section, runs, request, error)) << section << ": " << error;
  return request;
}

// One section fills nearly every field, naming y1's quantity by text and y2's by number. The reals
// are compared exactly, so a value must arrive as the same double as its literal here.
TEST(SweepRequest, TheSectionBecomesTheLibrarysRequest) {
  const titration::Request r = Read(R"j({"y1": {"quantity": "E", "species": ["Cu2+"]},
      "y2": {"quantity": 4, "species": ["NH3"]}, "x": {"quantity": "pH"},
      "coefficients": {"constant": 0.34, "Cu2+": 0.0295},
      "increments": {"DVO": 1, "DVM": 2, "DCINI": {"Cu2+": 0.005}, "DCTIT": {"HO-": 0.1},
                     "DPKA": {"NH3": [0.5]}, "DPKD": [0.1, 0.2], "DPKS": []}})j",
                                    3);
  EXPECT_EQ(r.runs, 3);
  EXPECT_EQ(r.y1.quantity, Quantity::Potential);
  EXPECT_EQ(r.y1.species, std::vector<std::string>{"Cu2+"});
  // y2 is optional and dereferenced just below, so the test has to stop here when it is absent.
  ASSERT_TRUE(r.y2);
  EXPECT_EQ(r.y2->quantity, Quantity::MinusLogC);
  EXPECT_EQ(r.x.quantity, Quantity::pH);
  EXPECT_EQ(r.coefficients.constant, 0.34);
  EXPECT_EQ(r.coefficients.species, (std::vector<std::pair<std::string, double>>{{"Cu2+", 0.0295}}));
  EXPECT_EQ(r.increments.V0, 1);
  EXPECT_EQ(r.increments.Vmax, 2);
  EXPECT_EQ(r.increments.beaker, (titration::Totals{{"Cu2+", 0.005}}));
  EXPECT_EQ(r.increments.burette, (titration::Totals{{"HO-", 0.1}}));
  ASSERT_EQ(r.increments.pka.size(), 1u);
  EXPECT_EQ(r.increments.pka[0].second, std::vector<double>{0.5});
  EXPECT_EQ(r.increments.log_beta, (std::vector<double>{0.1, 0.2}));
  // The section says nothing about volumes; this is the kind a request keeps after reading.
  EXPECT_EQ(r.volumes.kind, titration::Volumes::Kind::Adaptive);
  // Without "x" the abscissa is the volume.
  EXPECT_EQ(Read(R"j({"y1": {"quantity": "pH"}})j").x.quantity, Quantity::Volume);
}

// What the section's own form gets wrong is said before any computation;
// what depends on the system, by the library as it computes, in the same
// words.
TEST(SweepRequest, BadSectionsNameTheirField) {
  // Each case holds a section, a run count and the start of the expected message. The counts 0 and
  // 20 sit just outside the accepted 1 to 19; the other cases use one run so that the section
  // alone decides.
  struct Case {
    const char* json;
    int runs;
    const char* says;
  } cases[] = {
      {"[", 1, "sweep : JSON mal formé"},
      {"3", 1, "sweep : un objet est attendu"},
      {R"j({})j", 1, "sweep.y1 : champ manquant"},
      {R"j({"y1": {"quantity": "pH"}, "z": 1})j", 1, "sweep.z : champ inconnu"},
      {R"j({"y1": {"quantity": "pH"}})j", 20, "--runs : de 1 à 19 courbes"},
      {R"j({"y1": {"quantity": "pH"}})j", 0, "--runs : de 1 à 19 courbes"},
      {R"j({"y1": 2})j", 1, "sweep.y1 : un objet est attendu"},
      {R"j({"y1": {"species": []}})j", 1, "sweep.y1.quantity : champ manquant"},
      {R"j({"y1": {"quantity": 12}})j", 1, "sweep.y1.quantity : grandeur de 1 à 10"},
      {R"j({"y1": {"quantity": "pOH"}})j", 1, "sweep.y1.quantity : grandeur inconnue"},
      {R"j({"y1": {"quantity": "C", "species": "NH3"}})j", 1, "sweep.y1.species : une liste est attendue"},
      {R"j({"y1": {"quantity": "C", "species": [3]}})j", 1, "sweep.y1.species[0] : un nom est attendu"},
      {R"j({"y1": {"quantity": "pH"}, "y2": {"quantity": "pH", "unit": 1}})j", 1, "sweep.y2.unit : champ inconnu"},
      {R"j({"y1": {"quantity": "pH"}, "coefficients": []})j", 1, "coefficients : un objet est attendu"},
      // Coefficients for no quantity that takes them, even none at all.
      {R"j({"y1": {"quantity": "pH"}, "coefficients": {}})j", 1, "coefficients : aucune grandeur c.l.C ou E"},
      {R"j({"y1": {"quantity": "E"}, "coefficients": {"constant": "a"}})j", 1,
       "coefficients[\"constant\"] : un nombre est attendu"},
      {R"j({"y1": {"quantity": "E"}, "coefficients": {"NH3": -1e6}})j", 1,
       "coefficients[\"NH3\"] : valeur absolue inférieure à 100000 attendue"},
      {R"j({"y1": {"quantity": "pH"}, "increments": [1]})j", 1, "increments : un objet est attendu"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DV": 1}})j", 1, "increments.DV : champ inconnu"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DVO": "1"}})j", 1, "increments.DVO : un nombre est attendu"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DCINI": 1}})j", 1, "increments.DCINI : un objet est attendu"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DPKA": [1]}})j", 1, "increments.DPKA : un objet est attendu"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DPKD": [true]}})j", 1, "increments.DPKD[0] : un nombre est attendu"},
  };
  for (const Case& c : cases) {
    // A new request and message for each case, so that nothing left by the previous one can
    // satisfy the checks.
    titration::Request request;
    std::string error;
    EXPECT_FALSE(ReadSweepRequest(c.json, c.runs, request, error)) << c.json;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the message may go on after the expected words.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.json << " gave: " << error;
  }
}

// These sections are well formed, so Read must accept them; the refusal comes from Compute, which
// knows the species, constituents and list sizes of the system.
TEST(SweepRequest, WhatTheSystemDecidesTheLibraryRefuses) {
  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {R"j({"y1": {"quantity": "C", "species": ["Fe3+"]}})j", "sweep.y1.species[0] : espèce inconnue \"Fe3+\""},
      {R"j({"y1": {"quantity": "C"}})j", "sweep.y1.species : au moins une espèce pour cette grandeur"},
      {R"j({"y1": {"quantity": "S", "species": ["(H+)NH3"]}})j", "sweep.y1.species[0] : S se rapporte à un constituant"},
      {R"j({"y1": {"quantity": "pH"}, "x": {"quantity": "%", "species": ["NH3"]}})j",
       "sweep.x : le pourcentage ne peut pas être en abscisse"},
      {R"j({"y1": {"quantity": "G"}, "y2": {"quantity": "E"}})j", "sweep : une seule des grandeurs c.l.C, E et G"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DCTIT": {"X": 1}}})j", "increments.DCTIT[\"X\"] : composant inconnu"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DVO": 5000}})j", "increments.DVO : 5000 hors de"},
      // A list the model bounds: its bound is named, a list or not.
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DPKA": {"NH3": [1, 2]}}})j",
       "increments.DPKA[\"NH3\"] : une liste d'au plus 1 nombres est attendue"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DPKA": {"NH3": 1}}})j",
       "increments.DPKA[\"NH3\"] : une liste d'au plus 1 nombres est attendue"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DPKD": 1}})j",
       "increments.DPKD : une liste d'au plus 2 nombres est attendue"},
      {R"j({"y1": {"quantity": "pH"}, "increments": {"DPKS": [1]}})j",
       "increments.DPKS : une liste d'au plus 0 nombres est attendue"},
  };
  for (const Case& c : cases) {
    const titration::Result result = titration::Compute(CopperAmmonia(), Read(c.json, 2));
    EXPECT_FALSE(result.ok) << c.json;
    // The prepared flag separates the two kinds of failure: false when the request is turned down,
    // true when the family was set up and a run then failed, as in the case after this loop.
    EXPECT_FALSE(result.outline.prepared) << c.json << ": a refusal, not a failed run";
    EXPECT_EQ(result.error.rfind(c.says, 0), 0u) << c.json << " gave: " << result.error;
  }
  // A run the family cannot start is a computation that failed, not a refusal.
  const titration::Result failed =
      titration::Compute(CopperAmmonia(), Read(R"j({"y1": {"quantity": "pH"}, "increments": {"DVO": -20}})j", 2));
  // With V0 = 10 ml, a DVO of -20 puts the second run at -10 ml. The request itself is accepted,
  // so prepared stays true while ok is false and a message is still given.
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.outline.prepared);
  EXPECT_FALSE(failed.error.empty());
}

// Covers the column order and number format on a single run, then the layout of several runs of
// unequal length side by side.
TEST(SweepTable, EachRunHasItsAbscissaThenItsCurves) {
  const titration::Result one = titration::Compute(
      CopperAmmonia(),
      Read(R"j({"y1": {"quantity": "pH"}, "y2": {"quantity": "-log(c)", "species": ["Cu2+", "NH3"]}})j"));
  ASSERT_TRUE(one.ok) << one.error;
  const auto lines = Lines(SweepTable(one, 1));
  // One heading row, then one row per point.
  ASSERT_EQ(lines.size(), one.runs[0].points.size() + 1);
  // Curves follow the order of the system's constituents, not that of the request: Cu2+ was asked
  // for first but NH3 comes first.
  EXPECT_EQ(lines[0], "v (ml),pH,-log(c) NH3,-log(c) Cu2+");
  char number[40];
  // Cell 0 is the abscissa, so value i stands in cell i + 1: values[2], the Cu2+ curve, is
  // compared with cells[3]. FormatG10 fills the buffer and its result marks where the text ends;
  // the string is built after that call, so one expression can both write and read the buffer.
  for (std::size_t k = 0; k < one.runs[0].points.size(); ++k) {
    const titration::Point& p = one.runs[0].points[k];
    const auto cells = Cells(lines[k + 1]);
    ASSERT_EQ(cells.size(), 4u) << lines[k + 1];
    EXPECT_EQ(cells[0], std::string(number, FormatG10(number, p.x)));
    EXPECT_EQ(cells[3], std::string(number, FormatG10(number, p.values[2])));
  }

  // A family whose last run goes further: the shorter runs' cells are empty.
  const titration::Result family =
      titration::Compute(CopperAmmonia(), Read(R"j({"y1": {"quantity": 2}, "increments": {"DVM": 10}})j", 3));
  // Vmax grows by 10 ml a run, from 20 to 30 to 40, so the third run ends last.
  ASSERT_TRUE(family.ok) << family.error;
  const auto rows = Lines(SweepTable(family, 3));
  EXPECT_EQ(rows[0], "v (ml) #1,pH #1,v (ml) #2,pH #2,v (ml) #3,pH #3");
  const std::size_t first = family.runs[0].points.size(), last = family.runs[2].points.size();
  // The check on empty cells means something only if the first run is shorter, so this is required
  // before going on.
  ASSERT_LT(first, last);
  // The longest run sets the number of rows.
  ASSERT_EQ(rows.size(), last + 1);
  const auto tail = Cells(rows.back());
  // Three runs of two columns give six cells. On the last row, cells 0 and 1 belong to the first
  // run, already finished, and cell 4 is the third run's volume.
  ASSERT_EQ(tail.size(), 6u);
  EXPECT_TRUE(tail[0].empty() && tail[1].empty());
  EXPECT_FALSE(tail[4].empty());
}

// The result is filled by hand, with no computation, because only the wording and the count are
// tested. No failure gives an empty text.
TEST(SweepTable, FailedPointsAreCountedBeyondTheEighth) {
  titration::Result result;
  EXPECT_EQ(SweepFailureLines(result), "");
  result.failed_volumes = {1.5, 0.000125};
  result.failures = 2;
  EXPECT_EQ(SweepFailureLines(result),
            "pas de convergence à v = 1.5 ml (point non écrit)\npas de convergence à v = 0.000125 ml (point non écrit)\n");
  // Eight volumes are listed but eleven failures counted: eight lines name a volume and a ninth
  // gives the remaining 11 - 8 = 3.
  result.failed_volumes.assign(8, 2.0);
  result.failures = 11;
  const auto lines = Lines(SweepFailureLines(result));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.back(), "pas de convergence en 3 autres points (non écrits)");
}

// The databases beside the program, damaged one way at a time.
class DataFilesTest : public ::testing::Test {
 protected:
  // The process id and test name keep tests running at the same time in separate directories. A
  // leftover directory of the same name is removed first, because copy_file throws when its target
  // exists. Working on copies leaves the build's databases intact.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kx_calc_data_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* f : {"fic1.fic", "pka.fic", "pks.fic"}) fs::copy_file(fs::path(KX_BUILD_DIR) / f, dir_ / f);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The closing slash matters: messages quote this text as it is, and the expected ones are built
  // from it.
  std::string Dir() const { return dir_.string() + "/"; }
  // A file that cannot be opened reads as an empty string.
  std::string Bytes(const char* file) const {
    std::ifstream in(dir_ / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // the next OpenCatalogue. A removed file is created again.
  void Put(const char* file, const std::string& bytes) const {
    std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << bytes;
  }
  fs::path dir_;
};

// The control for the damage cases: the untouched copies must open. The product count is a lower
// bound, so the database can grow without changing this test.
TEST_F(DataFilesTest, SoundFilesGiveTheCatalogue) {
  titration::Catalogue catalogue;
  DataFault fault;
  ASSERT_TRUE(OpenCatalogue(Dir(), catalogue, fault)) << fault.message;
  EXPECT_TRUE(catalogue.HasProduct("NaOH"));
  EXPECT_GT(catalogue.ProductNames().size(), 50u);
}

TEST_F(DataFilesTest, AMissingOrDamagedFileIsNamedAsTheProgramNamesIt) {
  // Read before any damage, since these copies are what each case starts from and is restored
  // with.
  const std::string pka = Bytes("pka.fic"), pks = Bytes("pks.fic"), fic1 = Bytes("fic1.fic");
  // Takes the bytes by value and returns the changed copy, so the originals stay whole and calls
  // can be nested to change several bytes. The offset counts from 0 and must lie within the file.
  auto with = [](std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  // The cuts are chosen by record size. 1000 bytes of pka.fic are 26 records of 38 and 12 bytes
  // over, and 1001 of fic1.fic are 45 of 22 and 11 over, so the size is refused. 1000 bytes of
  // pks.fic are exactly 100 records, so there the count fails against 40 x 40 = 1600. Offset 38 *
  // 3 is the first byte of the fourth pka.fic record. Some texts stop in mid-sentence because only
  // the start is compared.
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;  // empty: the file removed
    bool damaged;
    std::string says;
  } cases[] = {
      {"no pka.fic", "pka.fic", "", false, "fichier pka.fic absent du dossier du programme (" + Dir() + ")"},
      {"pka.fic cut", "pka.fic", pka.substr(0, 1000), true,
       "Fichier PKA.FIC : taille de 1000 octets, qui n'est pas un multiple de 38 (fichier abîmé)"},
      {"a pka.fic name too long", "pka.fic", with(pka, 38 * 3, 40), true,
       "Fichier PKA.FIC : classe acide-base 4 : longueur de nom 40 hors du champ (fichier abîmé)"},
      {"pks.fic cut", "pks.fic", pks.substr(0, 1000), true,
       "Fichier PKS.FIC : 100 enregistrements au lieu de 1600 (table de 40 ligands sur 40 cations incomplète)"},
      {"a precipitate of 7 ligands", "pks.fic", with(with(with(pks, 0, 7), 2, 10), 3, 0), true,
       "Fichier PKS.FIC : couple ligand 1, cation 1 (enregistrement 1) : précipité de 7 ligands et "},
      {"fic1.fic cut", "fic1.fic", fic1.substr(0, 1001), true,
       "Fichier FIC1.FIC : taille de 1001 octets, qui n'est pas un multiple de 22 (fichier abîmé)"},
      {"a product outside the grid", "fic1.fic", with(fic1, 14, 9), true,
       "Fichier FIC1.FIC : enregistrement 1 ("},
  };
  // Damage one file, open, check, restore. The checks are EXPECT, so a failing case still reaches
  // the restoring line and the next one starts from three whole files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty())
      fs::remove(dir_ / c.file);
    else
      Put(c.file, c.bytes);
    titration::Catalogue catalogue;
    DataFault fault;
    EXPECT_FALSE(OpenCatalogue(Dir(), catalogue, fault));
    EXPECT_EQ(fault.damaged, c.damaged);
    EXPECT_EQ(fault.message.rfind(c.says, 0), 0u) << fault.message;
    // A refused opening must not leave a catalogue that looks usable.
    EXPECT_FALSE(catalogue.valid());
    Put("pka.fic", pka), Put("pks.fic", pks), Put("fic1.fic", fic1);
  }
  // A directory in a file's place is not the file.
  fs::remove(dir_ / "pks.fic");
  // The name now exists but is no regular file; it must be reported just like a missing one.
  fs::create_directory(dir_ / "pks.fic");
  titration::Catalogue catalogue;
  DataFault fault;
  EXPECT_FALSE(OpenCatalogue(Dir(), catalogue, fault));
  EXPECT_EQ(fault.message, "fichier pks.fic absent du dossier du programme (" + Dir() + ")");
}

// The argument is a dummy: the answer must come from the running executable, not from the text
// passed in.
TEST(DataFiles, TheProgramsDirectoryIsTheExecutables) {
  const std::string dir = ProgramDirectory("ignored");
  // Calling back() on an empty string is undefined, so an empty result ends the test here.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // Finds the test's own binary, so this name has to follow the build target's.
  EXPECT_TRUE(fs::exists(fs::path(dir) / "test_calc"));
}

}  // namespace
}  // namespace kx
