// The help pages: the installed aide.fic is the source's, every page fits the
// help window, and the generator refuses a source that breaks the window's
// limits, naming the line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help_source.h"

namespace {

using namespace kx::messages;
namespace fs = std::filesystem;

// Tests of the help text from three sides: the installed file against its source, the layout that
// parsing and HelpFicContent produce, and the refusal of unfit sources, first through the parser
// and then through the generator run as a program. Source builds a minimal valid text that the
// cases extend or cut, and Diagnose turns it into diagnostics. ReadFile works in binary so that CR
// LF pairs survive the comparison; a file that cannot be opened reads as an empty string, so
// existence is asserted separately where it matters.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A valid source: every page with one line, then what a case adds.
std::string Source(const std::string& extra_page_1 = "") {
  std::string s = "# pages\n";
  for (int k = 1; k <= kHelpPages; ++k) {
    s += "@" + std::to_string(k) + " | screen " + std::to_string(k) + " | \"Titre " + std::to_string(k) + "\"\n";
    s += "| ligne\n";
    if (k == 1) s += extra_page_1;
  }
  return s;
}

// The parser's result and the parsed pages are dropped; an empty vector means the source was
// accepted.
std::vector<Diagnostic> Diagnose(const std::string& content) {
  HelpSource s;
  std::vector<Diagnostic> diags;
  ParseHelpSource("aide.txt", content, s, diags);
  return diags;
}

TEST(HelpPages, TheInstalledFileIsTheSourcesAndEveryPageFits) {
  HelpSource s;
  std::vector<Diagnostic> diags;
  ASSERT_TRUE(LoadHelpSource((fs::path(KX_MESSAGES_SOURCE_DIR) / "aide.txt").string(), s, diags));
  // Non-fatal, so one run lists every diagnostic.
  for (const Diagnostic& d : diags) ADD_FAILURE() << d.Format();
  ASSERT_EQ(static_cast<int>(s.pages.size()), kHelpPages);
  const fs::path installed = fs::path(KX_MESSAGES_BUILD_DIR) / "aide.fic";
  ASSERT_TRUE(fs::exists(installed)) << installed << " is missing: build the kx_messages target";
  EXPECT_TRUE(ReadFile(installed) == HelpFicContent(s)) << "aide.fic differs from data/messages/aide.txt";
}

TEST(HelpPages, TheFileHoldsAHeaderLineThenTheTextOfEachPage) {
  HelpSource s;
  std::vector<Diagnostic> diags;
  ASSERT_TRUE(ParseHelpSource("aide.txt", Source("|\n|   Entrée  valider\n# comment\n|trailing   \n"), s, diags));
  const std::string fic = HelpFicContent(s);
  // One space after the bar is dropped and the others kept, trailing spaces go, a bare bar gives
  // an empty line and the # line vanishes. The literal is split after \x82 because the hex escape
  // would otherwise swallow the e.
  const std::string first = "@1 Titre 1\r\nligne\r\n\r\n  Entr\x82" "e  valider\r\ntrailing\r\n@2 ";
  const std::string n = std::to_string(kHelpPages);
  const std::string last = "@" + n + " Titre " + n + "\r\nligne\r\n";
  EXPECT_EQ(fic.substr(0, first.size()), first);
  EXPECT_EQ(fic.substr(fic.size() - last.size()), last);
}

TEST(HelpPages, TheGeneratorRefusesWhatDoesNotFitTheWindow) {
  struct Case {
    std::string source;
    int line;
    std::string reason;
  };
  std::string long_page;
  for (int k = 0; k < kHelpLines; ++k) long_page += "| encore\n";  // 22 lines with the first
  const Case cases[] = {
      {Source("| " + std::string(kHelpColumns, 'a') + "\n"), 4, "does not matter"},  // 78 fit
      {Source("| " + std::string(kHelpColumns + 1, 'a') + "\n"), 4, "79 characters, at most 78"},
      {Source("| " + std::string(kHelpColumns - 1, 'a') + "é\n"), 0, "does not matter"},  // counted in characters
      {Source(long_page), 2 + kHelpLines + 1, "22 lines, at most 21"},
      {"@1 | s | \"" + std::string(kHelpTitleWidth + 1, 'T') + "\"\n| x\n" + Source().substr(Source().find("@2")), 1,
       "76 characters, at most 75"},
      {Source().substr(0, Source().find("@" + std::to_string(kHelpPages))), 0,
       "no page for help context " + std::to_string(kHelpPages)},
      {Source("| @ligne\n"), 4, "may not start with @"},
      {"| orpheline\n" + Source(), 1, "outside a page"},
      {"@" + std::to_string(kHelpPages + 1) + " | s | \"T\"\n" + Source(), 1, "not a help context"},
      {Source() + "@3 | s | \"T\"\n| x\n", 2 * kHelpPages + 2, "ascending order"},
      {Source("| Œuvre\n"), 4, "U+0152"},
      {Source("| tab\there\n"), 4, "control"},
      {Source("ligne sans barre\n"), 4, "expected a page header"},
      {"@1 | s | Titre\n" + Source().substr(Source().find("@2")), 1, "double quotes"},
      {"@1 | s | \"T\"\n" + Source().substr(Source().find("@2")), 1, "has no text"},
  };
  for (const Case& c : cases) {
    const std::vector<Diagnostic> d = Diagnose(c.source);
    if (c.reason == "does not matter") {
      EXPECT_TRUE(d.empty()) << (d.empty() ? "" : d[0].Format());
      continue;
    }
    ASSERT_FALSE(d.empty()) << c.reason;
    // Only the first diagnostic counts; a broken source may cause more after it.
    EXPECT_NE(d[0].message.find(c.reason), std::string::npos) << d[0].Format();
    if (c.line > 0) {
      EXPECT_EQ(d[0].line, c.line) << d[0].Format();
    }
  }
}

TEST(HelpPages, ARefusedPageStopsTheBuildAndLeavesNoFile) {
  const fs::path dir = fs::temp_directory_path() / ("kx-help-gen-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "aide.txt") << Source("| " + std::string(kHelpColumns + 1, 'a') + "\n");
  // The old file must be gone afterwards, so a generator that merely stops before writing would
  // fail the test.
  std::ofstream(dir / "aide.fic") << "stale";
  const fs::path src = KX_MESSAGES_SOURCE_DIR;
  const std::string cmd = std::string("\"") + KX_GEN_MESSAGES + "\" --out \"" + dir.string() + "\" --aide \"" +
                          (dir / "aide.txt").string() + "\" \"" + (src / "mesc.txt").string() + "\" \"" +
                          (src / "mesm.txt").string() + "\" \"" + (src / "mesl.txt").string() + "\" 2> \"" +
                          (dir / "errors").string() + "\"";
  const int status = std::system(cmd.c_str());
  EXPECT_NE(status, 0);
  EXPECT_FALSE(fs::exists(dir / "aide.fic"));
  // The message sources are passed as well, yet a refused help page must keep their output from
  // appearing.
  EXPECT_FALSE(fs::exists(dir / "mesc.fic"));
  EXPECT_NE(ReadFile(dir / "errors").find("aide.txt:4: error: page 1, line 2: 79 characters, at most 78"),
            std::string::npos)
      << ReadFile(dir / "errors");
  fs::remove_all(dir);
}

}  // namespace
