// The program binary driven by a script file, as a user replays a session.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ProgramBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kx-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with the script; returns its exit code.
  int RunScript(const std::string& script, const std::string& extra_env = "") {
    std::ofstream(dir_ / "session.txt") << script;
    std::string cmd = extra_env + " '" + std::string(KX_PROGRAM) + "' --headless '" + (dir_ / "session.txt").string() +
                      "' --out '" + (dir_ / "out").string() + "' >'" + (dir_ / "stdout").string() + "' 2>'" +
                      (dir_ / "stderr").string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Screen(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "screen-%03d.txt", n);
    return Read(dir_ / "out" / name);
  }
  int ScreenCount() {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_ / "out"))
      if (e.path().extension() == ".txt") ++n;
    return n;
  }
  fs::path dir_;
};

TEST_F(ProgramBinary, ScriptedSessionMovesThroughTheMenuAndLeaves) {
  ASSERT_EQ(RunScript("# to the printing entry and back, then leave\n"
                      "Right Right Right Right png Enter Left Left Left Left Left Enter\n"),
            0);
  // One screen per key wait plus the final one.
  EXPECT_EQ(ScreenCount(), 12);
  std::string first = Screen(1);
  EXPECT_NE(first.find("Sélectionner (<- ->) l'option souhaitée et valider"), std::string::npos);
  EXPECT_NE(Screen(6).find("Imprimer : tracez d'abord un graphe"), std::string::npos);
  // png asks for a picture of the next screen recorded.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "screen-006.png"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "screen-005.png"));
  // Leaving restores a blank light-grey-on-black screen.
  std::string last = Screen(12);
  EXPECT_EQ(last.substr(0, 80), std::string(80, ' '));
  std::string grey_row;
  for (int i = 0; i < 80; ++i) grey_row += "07";
  EXPECT_NE(last.find("\n\n" + grey_row + "\n"), std::string::npos);
}

TEST_F(ProgramBinary, AMissingPictureLibraryIsSaidAndTheSessionGoesOn) {
  // libpng is opened at the first picture: one that cannot be loaded is
  // named once, and the screens are still recorded as text.
  fs::create_directories(dir_ / "lib");
  std::ofstream(dir_ / "lib" / "libpng16.so.16") << "not a library";
  ASSERT_EQ(RunScript("png Right png Left", "env LD_LIBRARY_PATH='" + (dir_ / "lib").string() + "'"), 0);
  EXPECT_EQ(ScreenCount(), 3);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "screen-002.png"));
  const std::string err = Read(dir_ / "stderr");
  const std::string said = "libpng16.so.16 introuvable";
  ASSERT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;
}

TEST_F(ProgramBinary, ScriptRunningOutEndsTheProgramCleanly) {
  ASSERT_EQ(RunScript("Right"), 0);
  EXPECT_EQ(ScreenCount(), 2);
}

TEST_F(ProgramBinary, BadScriptAndNoDisplayAreRefusedInFrench) {
  EXPECT_EQ(RunScript("Enter Bogus"), 2);
  EXPECT_NE(Read(dir_ / "stderr").find("touche inconnue"), std::string::npos);

  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + std::string(KX_PROGRAM) + "' 2>'" +
                    (dir_ / "stderr").string() + "'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(Read(dir_ / "stderr").find("aucun affichage"), std::string::npos);
}

TEST_F(ProgramBinary, DriveOptionIsDocumentedAndABadOneRefused) {
  auto run = [&](const std::string& args) {
    std::string cmd = "'" + std::string(KX_PROGRAM) + "' " + args + " >'" + (dir_ / "stderr").string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(Read(dir_ / "stderr").find("--drive L=DOSSIER"), std::string::npos);
  EXPECT_EQ(run("--drive Q=/tmp --headless x --out y"), 2);
  EXPECT_NE(Read(dir_ / "stderr").find("attendu A=DOSSIER"), std::string::npos);
  // A good drive is taken and the session runs.
  std::ofstream(dir_ / "session.txt") << "Right";
  EXPECT_EQ(run("--drive b=" + dir_.string() + " --headless '" + (dir_ / "session.txt").string() + "' --out '" +
                (dir_ / "out").string() + "'"),
            0);
}

TEST_F(ProgramBinary, SdlIsLoadedOnlyForAWindow) {
  // The program itself does not depend on SDL2 ...
  std::string ldd = "ldd '" + std::string(KX_PROGRAM) + "' >'" + (dir_ / "ldd").string() + "' 2>&1";
  ASSERT_EQ(std::system(ldd.c_str()), 0);
  EXPECT_EQ(Read(dir_ / "ldd").find("libSDL2"), std::string::npos);
  // ... and its window module loads (every symbol it needs is found) when
  // a window opens: on the invisible driver the program then waits for a
  // key until stopped.
  std::string cmd = "env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3 '" + std::string(KX_PROGRAM) +
                    "' 2>'" + (dir_ / "stderr").string() + "'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 124) << Read(dir_ / "stderr");
  EXPECT_EQ(Read(dir_ / "stderr").find("module"), std::string::npos) << Read(dir_ / "stderr");
}

}  // namespace
