// The browser build against the native one: the ethanoic-acid session is run
// here on the headless presenter, which gives the expected pictures (the main
// menu, and the graph, itself checked against its golden picture); the same
// keys are then typed into kemitrax.wasm, in Node on the page's own runtime
// and in chromium on the real page, whose pictures must be the same pixel for
// pixel. Skipped when the browser build (make web), Node or chromium is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "app/main_program.h"
#include "frame/state.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "support/picture.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// A program on PATH (or as given by the environment variable), or "".
std::string FindProgram(const char* env, std::initializer_list<const char*> names) {
  if (const char* given = std::getenv(env); given && *given) return fs::exists(given) ? given : "";
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    for (const char* n : names)
      if (!dir.empty() && fs::exists(fs::path(dir) / n)) return (fs::path(dir) / n).string();
  return "";
}

fs::path WebDir() {
  const char* given = std::getenv("KX_WEB_DIR");
  return given && *given ? fs::path(given) : fs::path(KX_SOURCE_DIR) / "build-web";
}

void WritePicture(const fs::path& file, const RgbImage& img) {
  std::ofstream out(file, std::ios::binary);
  out << "KXRGBA " << img.width << " " << img.height << "\n";
  for (std::uint32_t p : img.pixels) {
    const char rgba[4] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p), '\xFF'};
    out.write(rgba, 4);
  }
}

struct Outcome {
  int code = -1;
  std::string output;
};

Outcome Shell(const std::string& command, const fs::path& log) {
  Outcome o;
  int status = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
  o.code = status == -1 ? -1 : WEXITSTATUS(status);
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  o.output = ss.str();
  return o;
}

constexpr const char* kStale = "(the browser build is taken as make web left it: after a change to the program, run make web again)";

class BrowserBuild : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    node_ = FindProgram("KX_NODE", {"node", "nodejs"});
    if (node_.empty()) GTEST_SKIP() << "Node is not installed";
    if (!fs::exists(WebDir() / "kemitrax.wasm") || !fs::exists(WebDir() / "cmake" / "files_probe.wasm"))
      GTEST_SKIP() << "no browser build in " << WebDir() << " (make web)";
    StartUp();
    case_dir_ = fs::path(KX_BUILD_DIR) / "web-test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(case_dir_);
    fs::create_directories(case_dir_);
    WriteCase();
  }

  // Ethanoic acid 0.1 mol/l in 10 ml by sodium hydroxide 0.1 mol/l up to
  // 20 ml, pH against the added volume (the sweep session's first test).
  static std::string PhCurve() { return EthanoicAcidPhCurve(); }

  // From the graph of the session: back to the main menu, the graph on the
  // emulated plotter (COM1) at 10 x 15 cm, then the table on the printer:
  // trace-001.plt, trace-001.svg and impression-001.pdf in the kept folder.
  static std::string PrintKeys() {
    return "Enter Right Right Right Right Enter"
           R"( Enter Enter Down "10" Enter Down "15" Enter Enter)"
           " Enter Down Down Enter";
  }
  // From the main menu after printing: the file menu saves the graph to the
  // archive of A: (created on the question) under a title.
  static std::string SaveKeys() { return R"(Left Enter Enter Enter Enter "titrage" Enter "o")"; }

  // The session on the headless presenter: its main menu and its graph as
  // the window would show them, and the keys, for the scripts.
  void WriteCase() {
    const std::string script = PhCurve();
    std::ofstream(case_dir_ / "session.txt") << script << "\n";
    std::ofstream(case_dir_ / "print.txt") << PrintKeys() << "\n";
    std::ofstream(case_dir_ / "save.txt") << SaveKeys() << "\n";
    Framebuffer graph;
    bool menu_kept = false, graph_kept = false;
    WaitHook hook(presenter(), [&](Machine& m) {
      if (!menu_kept) {
        WritePicture(case_dir_ / "menu.rgba", RenderScreen(m));
        menu_kept = true;
      }
      if (!graph_kept && m.fb.active && IAIDE == 6) {
        graph = m.fb;
        WritePicture(case_dir_ / "graph.rgba", RenderScreen(m));
        graph_kept = true;
      }
    });
    Keys(script);
    M().SetPresenter(&hook);
    ASSERT_EQ(Run(MainMenuLoop), 0);
    M().SetPresenter(&presenter());
    ASSERT_TRUE(menu_kept && graph_kept);
    ASSERT_TRUE(MatchesPicture("sweep/ethanoic_acid_ph", graph));
  }

  std::string Quoted(const fs::path& p) const { return "'" + p.string() + "'"; }
  fs::path Script(const char* name) const { return fs::path(KX_SOURCE_DIR) / "tests" / "web" / name; }

  std::string node_;
  fs::path case_dir_;
};

TEST_F(BrowserBuild, TheSessionInNodeGivesTheHeadlessPictures) {
  Outcome o = Shell(Quoted(node_) + " " + Quoted(Script("node_test.mjs")) + " " + Quoted(WebDir()) + " " +
                        Quoted(case_dir_),
                    case_dir_ / "node.log");
  std::printf("%s", o.output.c_str());
  EXPECT_EQ(o.code, 0) << o.output << kStale;
}

TEST_F(BrowserBuild, TheSessionInChromiumGivesTheHeadlessPicturesAndFilesStay) {
  const std::string chromium = FindProgram("KX_CHROMIUM", {"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  Outcome o = Shell(Quoted(node_) + " " + Quoted(Script("browser_test.mjs")) + " " + Quoted(chromium) + " " +
                        Quoted(WebDir()) + " " + Quoted(case_dir_) + " " +
                        Quoted(fs::path(KX_SOURCE_DIR) / "web" / "serve.py"),
                    case_dir_ / "browser.log");
  std::printf("%s", o.output.c_str());
  EXPECT_EQ(o.code, 0) << o.output << kStale;
}

// An iframe of another origin, file://, three screen sizes, touch, two tabs,
// no storage, an upload, the browser's shortcuts and offline.
TEST_F(BrowserBuild, TheClassCasesInChromium) {
  const std::string chromium = FindProgram("KX_CHROMIUM", {"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  Outcome o = Shell(Quoted(node_) + " " + Quoted(Script("class_test.mjs")) + " " + Quoted(chromium) + " " +
                        Quoted(WebDir()) + " " + Quoted(case_dir_) + " " +
                        Quoted(fs::path(KX_SOURCE_DIR) / "web" / "serve.py"),
                    case_dir_ / "class.log");
  std::printf("%s", o.output.c_str());
  EXPECT_EQ(o.code, 0) << o.output << kStale;
}

}  // namespace
}  // namespace kx
