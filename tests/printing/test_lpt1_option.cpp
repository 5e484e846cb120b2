// The program binary with its printer option: a replayed session prints a
// table to the PDF the option names; bad options stop it at start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "printing_fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class Lpt1Option : public PrintingTest {
 protected:
  // Replays script in the real program through the shell and returns its exit code, leaving both
  // output streams in files of dir_. args goes into the command as it is, so a caller quotes what
  // the shell must not split or expand.
  int RunProgramWith(const std::string& args, const std::string& script = "") {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the program starts.
    std::ofstream(dir_ / "session.txt") << script;
    std::string cmd = "'" + std::string(KX_PROGRAM) + "' --headless '" + (dir_ / "session.txt").string() + "' " + args +
                      " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    int status = std::system(cmd.c_str());
    // -1 cannot be an exit code, so a run that did not end normally fails any comparison with one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A file that is missing reads as an empty string.
  std::string Read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(Lpt1Option, ASessionPrintsItsTableToTheNamedPdf) {
  std::string script = "Enter Right" + Pick("CH3COOH") + "\"0.1\" Enter Up Up Right" + Pick("NaOH") +
                       "\"0.1\" Enter Down \"20\" Enter Enter Enter Enter Enter Enter Enter"
                       " Right Right Right Right Enter Down Down Enter";
  ASSERT_EQ(RunProgramWith("--lpt1 'pdf:" + (dir_ / "cours-%02d.pdf").string() + "'", script), 0) << Read("stderr");
  ASSERT_TRUE(fs::exists(dir_ / "cours-01.pdf"));
  // The layout may put blanks inside the title, so it is searched for with all of them removed.
  EXPECT_NE(Packed(PdfText(dir_ / "cours-01.pdf")).find("Tableaudesvaleurs"), std::string::npos);
}

// The PDF pages come from the module beside the program: without it the
// request fails, the session goes on, and no file is left.
TEST_F(Lpt1Option, WithoutThePdfModuleNothingIsWrittenAndTheSessionGoesOn) {
  const fs::path program = fs::path(KX_PROGRAM);
  const fs::path alone = dir_ / "alone";
  fs::create_directories(alone);
  fs::copy_file(program, alone / program.filename(), fs::copy_options::overwrite_existing);
  // The PDF module is not in this list, so the copied program does not find it in its folder.
  for (const char* f : {"conf.fic", "mesc.fic", "mesm.fic", "mesl.fic", "fic1.fic", "pka.fic", "pks.fic"})
    fs::copy_file(program.parent_path() / f, alone / f, fs::copy_options::overwrite_existing);
  // The same keys as in the session that does print, so the missing module is what makes the
  // difference here.
  std::string script = "Enter Right" + Pick("CH3COOH") + "\"0.1\" Enter Up Up Right" + Pick("NaOH") +
                       "\"0.1\" Enter Down \"20\" Enter Enter Enter Enter Enter Enter Enter"
                       " Right Right Right Right Enter Down Down Enter";
  std::ofstream(dir_ / "session.txt") << script;
  // RunProgramWith starts KX_PROGRAM, so the copy needs a command of its own.
  std::string cmd = "'" + (alone / program.filename()).string() + "' --headless '" + (dir_ / "session.txt").string() +
                    "' --lpt1 'pdf:" + (dir_ / "seul.pdf").string() + "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(dir_ / "seul.pdf"));
}

TEST_F(Lpt1Option, HelpAndBadDestinations) {
  EXPECT_EQ(RunProgramWith("--help"), 0);
  EXPECT_NE(Read("stdout").find("--lpt1 DEST"), std::string::npos);
  for (const char* dest : {"pdf:%s", "pdf:", "lpr:x", "pdf:%d-%d"}) {
    EXPECT_EQ(RunProgramWith(std::string("--lpt1 '") + dest + "'"), 2) << dest;
    // Each run writes stderr afresh, so the option name found here comes from this destination's
    // message.
    EXPECT_NE(Read("stderr").find("--lpt1"), std::string::npos) << dest;
  }
}

}  // namespace
}  // namespace kx
