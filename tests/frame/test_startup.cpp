// Start-up: the presence test of the data files, the configuration file and
// the message tables, each on a private copy of the installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/startup.h"
#include "frame/state.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class StartupTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = fs::temp_directory_path() /
           ("kx-startup-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const DataFile& f : DataFiles()) fs::copy_file(fs::path(KX_BUILD_DIR) / f.file, dir_ / f.file);
    M().program_path = (dir_ / "kemitrax").string();
    PP = true;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // A fresh machine for another start of the same installation.
  void Restart() {
    ResetMachine();
    M().program_path = (dir_ / "kemitrax").string();
    PP = true;
  }
  void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << content;
  }
  std::string Conf(int lines) {
    std::string s;
    for (int i = 1; i <= lines; ++i) s += std::to_string(i) + "   commentaire\r\n";
    return s;
  }
  fs::path dir_;
};

TEST_F(StartupTest, EachMissingFileIsReportedInOrder) {
  const char* expected[] = {"Fichier FIC1.FIC  absent", "Fichier PKA.FIC absent", "Fichier PKS.FIC absent",
                            "Fichier CONF.FIC absent",  "Fichier MESC.FIC absent", "Fichier MESM.FIC absent",
                            "Fichier MESL.FIC absent"};
  // Removing the files from the last to the first, each start names the first missing one.
  int k = static_cast<int>(DataFiles().size());
  for (auto it = DataFiles().rbegin(); it != DataFiles().rend(); ++it, --k) {
    fs::remove(dir_ / it->file);
    Restart();
    EXPECT_EQ(Run(INITIALISE), 2);  // a start that cannot go on is an error
    std::string line = expected[k - 1];
    EXPECT_EQ(Row(1).substr(0, line.size()), line);
    EXPECT_EQ(Row(1).find_first_not_of(' ', line.size()), std::string::npos);
    EXPECT_EQ(Row(2), std::string(80, ' '));
  }
}

TEST_F(StartupTest, ADirectoryInPlaceOfADataFileIsSaidAsSuch) {
  for (const char* name : {"pks.fic", "conf.fic", "mesl.fic"}) {
    SCOPED_TRACE(name);
    const fs::path saved = dir_ / "saved";
    fs::rename(dir_ / name, saved);
    fs::create_directory(dir_ / name);
    Restart();
    EXPECT_EQ(Run(INITIALISE), 2);
    EXPECT_NE(Row(1).find(" illisible (c'est un dossier)"), std::string::npos) << Row(1);
    EXPECT_EQ(Row(1).find("absent"), std::string::npos) << Row(1);
    fs::remove(dir_ / name);
    fs::rename(saved, dir_ / name);
  }
}

TEST_F(StartupTest, FileNamesAreFoundInAnyCase) {
  fs::rename(dir_ / "pks.fic", dir_ / "PKS.FIC");
  fs::rename(dir_ / "mesl.fic", dir_ / "MesL.Fic");
  EXPECT_EQ(Run(INITIALISE), 0);
  EXPECT_FALSE(TMC[1].empty());
}

TEST_F(StartupTest, ConfigurationValuesAndColours) {
  std::string conf = Conf(29);
  conf.replace(0, 1, "9600 bauds");  // line 1 holds 9600, a blank and a word
  // The comment may start right after the number, with any character.
  for (const char* line : {"2,imprimante", "3;traceur", "4bauds"}) {
    auto pos = conf.find(std::string(1, line[0]) + "   commentaire");
    conf.replace(pos, std::string(1, line[0]).size() + 14, line);
  }
  WriteFile("conf.fic", conf);
  ASSERT_EQ(Run(INITIALISE), 0);
  EXPECT_EQ(PAR[1], 9600);
  EXPECT_EQ(PAR[2], 2);
  EXPECT_EQ(PAR[3], 3);
  EXPECT_EQ(PAR[4], 4);
  EXPECT_EQ(PAR[7], 7);
  EXPECT_EQ(BEX, 8);
  EXPECT_EQ(BEY, 9);
  EXPECT_EQ(PAR[8], 10);
  EXPECT_EQ(PAR[27], 29);
  EXPECT_EQ(CHOICOUL[1], 16 & 0xFF);
  EXPECT_EQ(COULEUR[5], 27);
  EXPECT_EQ(NOMPROG.str(), dir_.string() + "/");
  EXPECT_EQ(VO, 10);
  EXPECT_EQ(PKI, 14);
  EXPECT_EQ(PSNOM[6].view(), "           ");
}

TEST_F(StartupTest, BadConfigurationStopsWithTheLineNamed) {
  std::string conf = Conf(29);
  auto pos = conf.find("12   ");
  conf.replace(pos, 2, "douze");
  WriteFile("conf.fic", conf);
  EXPECT_EQ(Run(INITIALISE), 2);
  EXPECT_NE(Row(1).find("conf.fic, ligne 12"), std::string::npos) << Row(1);

  WriteFile("conf.fic", Conf(20));
  Restart();
  EXPECT_EQ(Run(INITIALISE), 2);
  EXPECT_NE(Row(1).find("ligne 21"), std::string::npos) << Row(1);
}

// A database that is not whole is refused before the main menu, naming the
// file and the fault, instead of ending a session when a record is missing.
TEST_F(StartupTest, DamagedDatabaseIsReportedAtStart) {
  auto bytes = [&](const char* name) {
    std::ifstream in(fs::path(KX_BUILD_DIR) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Record 1 of fic1.fic with one byte changed (offsets of the 22-byte layout).
  auto catalogue_with = [&](std::size_t offset, char value) {
    std::string s = bytes("fic1.fic");
    s[offset] = value;
    return s;
  };
  struct Case {
    const char* file;
    std::string content;
    const char* expected;
  };
  const std::string pks = bytes("pks.fic");
  const Case cases[] = {
      {"pks.fic", "", "PKS.FIC : 0 enregistrements au lieu de 1600"},
      {"pks.fic", pks.substr(0, pks.size() - 10), "PKS.FIC : 1599 enregistrements"},  // whole records, one short
      {"pks.fic", pks + std::string(10, '\0'), "PKS.FIC : 1601 enregistrements"},
      {"pks.fic", pks.substr(0, pks.size() - 3), "PKS.FIC : taille de 15997 octets"},
      {"pka.fic", bytes("pka.fic").substr(0, 50), "PKA.FIC : taille de 50 octets"},
      {"fic1.fic", bytes("fic1.fic") + "x", "FIC1.FIC : taille de"},
      {"fic1.fic", catalogue_with(14, 5), "colonne 5"},
      {"fic1.fic", catalogue_with(16, char(200)), "classe acide-base 200 absente"},
      {"fic1.fic", catalogue_with(17, 9), "9 protons"},
      {"fic1.fic", catalogue_with(18, 41), "ligand 41"},
      {"fic1.fic", catalogue_with(19, 41), "cation 41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    for (const DataFile& f : DataFiles()) fs::copy_file(fs::path(KX_BUILD_DIR) / f.file, dir_ / f.file,
                                                       fs::copy_options::overwrite_existing);
    WriteFile(c.file, c.content);
    Restart();
    EXPECT_EQ(Run(INITIALISE), 2);
    const std::string shown = Row(1) + Row(2);
    EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
  }
}

TEST_F(StartupTest, MessagesAreCutToTheirCapacityAndLeftEmptyBeyondTheFile) {
  std::string mesc;
  for (int i = 1; i <= 10; ++i) mesc += "Message numero " + std::to_string(i) + "\r\n";
  WriteFile("mesc.fic", mesc);
  std::string mesl;
  for (int i = 1; i <= 60; ++i) mesl += std::string(90, 'x') + "\n";  // more lines than the table
  WriteFile("mesl.fic", mesl);
  ASSERT_EQ(Run(INITIALISE), 0);
  EXPECT_EQ(TMC[1].view(), "Message nume");
  EXPECT_EQ(TMC[10].view(), "Message nume");
  EXPECT_TRUE(TMC[11].empty());
  EXPECT_EQ(TML[51].length(), 75);
}

TEST_F(StartupTest, SecondCallOnlyResets) {
  ASSERT_EQ(Run(INITIALISE), 0);
  ST12 first = TMC[1];
  PAR[1] = 77;
  PP = false;
  NCT = 3;
  fs::remove(dir_ / "mesc.fic");  // not looked at again
  ASSERT_EQ(Run(INITIALISE), 0);
  EXPECT_EQ(PAR[1], 77);
  EXPECT_EQ(TMC[1], first);
  EXPECT_EQ(NCT, 0);
}

}  // namespace
}  // namespace kx
