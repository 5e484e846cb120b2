// The three message files: what the build installed must match the sources,
// fit every place the program shows a text, and cover every entry the code
// names. The generator's own checks are exercised on small faulty sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cp437_encoder.h"
#include "message_source.h"

namespace {

using namespace kx::messages;
namespace fs = std::filesystem;

constexpr Table kTables[3] = {Table::TMC, Table::TMM, Table::TML};
const char* const kSourceFiles[3] = {"mesc.txt", "mesm.txt", "mesl.txt"};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Shown(std::string_view cp437) { return "\"" + DecodeCp437(cp437) + "\""; }

// The sources, parsed once.
const Sources& TheSources() {
  static const Sources sources = [] {
    Sources s;
    std::vector<Diagnostic> diags;
    for (int k = 0; k < 3; ++k)
      LoadSource(kTables[k], (fs::path(KX_MESSAGES_SOURCE_DIR) / kSourceFiles[k]).string(), s[k], diags);
    for (const Diagnostic& d : diags) ADD_FAILURE() << d.Format();
    return s;
  }();
  return sources;
}

// The lines of an installed message file, split on CR LF. A malformed file
// (bare CR or LF, no final line end) is reported and yields what was read.
std::vector<std::string> InstalledLines(Table t) {
  const fs::path path = fs::path(KX_MESSAGES_BUILD_DIR) / Info(t).file;
  std::vector<std::string> lines;
  if (!fs::exists(path)) {
    ADD_FAILURE() << path << " is missing: build the kx_messages target";
    return lines;
  }
  const std::string content = ReadFile(path);
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << Info(t).file << ": the last line has no CR LF end";
      end = content.size();
    }
    std::string line = content.substr(pos, end - pos);
    if (line.find_first_of("\r\n") != std::string::npos)
      ADD_FAILURE() << Info(t).file << ", line " << lines.size() + 1 << ": a bare CR or LF inside the line";
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

TEST(MessageFiles, HoldOneCrLfLinePerEntryOfTheirTable) {
  for (Table t : kTables) {
    std::vector<std::string> lines = InstalledLines(t);
    EXPECT_EQ(static_cast<int>(lines.size()), Info(t).entries) << Info(t).file;
  }
}

TEST(MessageFiles, HoldOnlyPrintableCp437Characters) {
  // Control codes would show as glyphs (and code 26 ends a DOS text file);
  // 255 is a hard space the program does not treat as a blank.
  for (Table t : kTables) {
    std::vector<std::string> lines = InstalledLines(t);
    for (std::size_t k = 0; k < lines.size(); ++k)
      for (std::size_t c = 0; c < lines[k].size(); ++c) {
        unsigned char b = static_cast<unsigned char>(lines[k][c]);
        EXPECT_TRUE(b >= 0x20 && b != 0x7F && b != 0xFF)
            << Info(t).name << "[" << k + 1 << "], character " << c + 1 << ": byte " << int(b);
      }
  }
}

TEST(MessageFiles, EveryLineFitsItsTableAndItsPlaceOnTheScreen) {
  const Sources& sources = TheSources();
  for (int k = 0; k < 3; ++k) {
    const Table t = kTables[k];
    std::vector<std::string> lines = InstalledLines(t);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string name = std::string(Info(t).name) + "[" + std::to_string(i + 1) + "] " + Shown(lines[i]);
      const int len = static_cast<int>(lines[i].size());
      EXPECT_LE(len, Info(t).width) << name << " is longer than the table holds";
      const Entry* e = sources[k].Find(static_cast<int>(i + 1));
      if (!e) {
        EXPECT_EQ(len, 0) << name << " has no source entry";
        continue;
      }
      EXPECT_LE(len, MaxLength(*e, t)) << name << " does not fit: " << e->place << " (rules " << e->rules_text << ")";
      for (const Rule& r : e->rules) {
        if (r.kind == Rule::Exact) {
          EXPECT_EQ(len, r.value) << name << " must be exactly " << r.value << " long";
        }
      }
    }
  }
}

TEST(MessageFiles, AreTheSourcesEncodedInCp437) {
  // Catches a stale installation and any loss in the conversion.
  const Sources& sources = TheSources();
  for (int k = 0; k < 3; ++k) {
    std::vector<std::string> lines = InstalledLines(kTables[k]);
    for (const Entry& e : sources[k].entries) {
      ASSERT_LE(e.index, static_cast<int>(lines.size()));
      EXPECT_EQ(DecodeCp437(lines[e.index - 1]), e.text) << sources[k].path << ":" << e.line;
    }
  }
}

TEST(MessageFiles, KeepTheirCrossReferencesConsistent) {
  // The same checks as the generator, run on the installed bytes: texts
  // rewritten over each other, texts shown one after the other, questions
  // ending with the answer letters.
  Sources installed = TheSources();
  for (int k = 0; k < 3; ++k) {
    std::vector<std::string> lines = InstalledLines(kTables[k]);
    for (Entry& e : installed[k].entries)
      if (e.index <= static_cast<int>(lines.size())) e.bytes = lines[e.index - 1];
  }
  for (const Diagnostic& d : Check(installed)) ADD_FAILURE() << d.Format();
}

TEST(MessageFiles, AnswerYesWithOAndNoWithN) {
  std::vector<std::string> tmc = InstalledLines(Table::TMC);
  ASSERT_GE(tmc.size(), 94u);
  EXPECT_EQ(tmc[92], "O");
  EXPECT_EQ(tmc[93], "N");
}

TEST(MessageFiles, FillEveryEntry) {
  // Every entry of the three tables has a role on some screen.
  for (Table t : kTables) {
    std::vector<std::string> lines = InstalledLines(t);
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_FALSE(lines[i].empty()) << Info(t).name << "[" << i + 1 << "] is empty";
  }
}

// Every TMC[n], TMM[n], TML[n] written with a literal index in the program's sources.
struct Use {
  std::string where;  // file:line
  Table table;
  int index;
};

std::vector<Use> UsesIn(const fs::path& root) {
  static const std::regex ref(R"(\bTM([CML])\s*\[\s*(\d+)\s*\])");
  std::vector<Use> uses;
  if (!fs::exists(root)) return uses;
  const std::set<std::string> code = {".h", ".hpp", ".cpp", ".cc", ".inc"};
  for (const auto& f : fs::recursive_directory_iterator(root)) {
    if (!f.is_regular_file() || !code.count(f.path().extension().string())) continue;
    std::istringstream in(ReadFile(f.path()));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      for (std::sregex_iterator m(line.begin(), line.end(), ref), end; m != end; ++m) {
        char c = (*m)[1].str()[0];
        Table t = c == 'C' ? Table::TMC : c == 'M' ? Table::TMM : Table::TML;
        uses.push_back({fs::relative(f.path(), root).string() + ":" + std::to_string(n), t, std::stoi((*m)[2].str())});
      }
  }
  return uses;
}

TEST(MessageFiles, HoldEveryEntryTheProgramNames) {
  std::map<Table, std::vector<std::string>> lines;
  for (Table t : kTables) lines[t] = InstalledLines(t);
  for (const Use& u : UsesIn(KX_PROGRAM_SOURCE_DIR)) {
    const std::string name = std::string(Info(u.table).name) + "[" + std::to_string(u.index) + "]";
    if (u.index < 1 || u.index > Info(u.table).entries) {
      ADD_FAILURE() << "src/" << u.where << ": " << name << " is outside the table (1.." << Info(u.table).entries << ")";
      continue;
    }
    const auto& l = lines[u.table];
    EXPECT_TRUE(u.index <= static_cast<int>(l.size()) && !l[u.index - 1].empty())
        << "src/" << u.where << " shows " << name << ", which is empty";
  }
}

TEST(MessageFiles, FindTheEntriesNamedInCode) {
  const fs::path root = fs::path(testing::TempDir()) / "kx_message_uses";
  fs::remove_all(root);
  fs::create_directories(root / "frame");
  std::ofstream(root / "frame" / "menu.cpp") << "MES(TML[12]);\n  x = kx::TMC [ 93 ] + TMM[k] + XTMC[5];\n";
  std::ofstream(root / "notes.txt") << "TMC[1]\n";  // not code
  std::vector<Use> uses = UsesIn(root);
  fs::remove_all(root);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].where, "frame/menu.cpp:1");
  EXPECT_TRUE(uses[0].table == Table::TML && uses[0].index == 12);
  EXPECT_EQ(uses[1].where, "frame/menu.cpp:2");
  EXPECT_TRUE(uses[1].table == Table::TMC && uses[1].index == 93);
}

TEST(MessageDoc, IsInSyncWithTheSources) {
  const fs::path built = fs::path(KX_MESSAGES_BUILD_DIR) / "messages.md";
  const fs::path committed = fs::path(KX_DOCS_DIR) / "messages.md";
  ASSERT_TRUE(fs::exists(built)) << built << " is missing: build the kx_messages target";
  ASSERT_TRUE(fs::exists(committed)) << "docs/messages.md is missing; write it with: cmake --build <build dir> --target messages_doc";
  const std::string a = ReadFile(built), b = ReadFile(committed);
  if (a == b) return;
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  int n = 1;
  while (std::getline(sa, la) && std::getline(sb, lb) && la == lb) ++n;
  ADD_FAILURE() << "docs/messages.md differs from the sources from line " << n
                << "; refresh it with: cmake --build <build dir> --target messages_doc";
}

// ---- The generator's rules, on small sources ----

TEST(MessageWidths, FollowTheLayoutOfTheCells) {
  // Text bars: trunc(80 / n) - 1 columns per cell.
  EXPECT_EQ(TextBarWidth(6), 12);
  EXPECT_EQ(TextBarWidth(7), 10);
  // Graphics bars at 640 pixels, 8 pixels a character, centred inside the frame.
  EXPECT_EQ(GraphicsBarWidth(7), 11);  // cells of 91 pixels
  EXPECT_EQ(GraphicsBarWidth(6), 13);  // 106
  EXPECT_EQ(GraphicsBarWidth(5), 15);  // 127
  EXPECT_EQ(GraphicsBarWidth(4), 19);  // 159
  EXPECT_EQ(GraphicsBarWidth(3), 26);  // 213
  EXPECT_EQ(GraphicsBarWidth(2), 39);  // 319
  // A prompt in a quarter of the screen leaves one letter and ten digits.
  EXPECT_EQ(GraphicsPromptWidth(4), 7);
  // Box titles must leave both corners visible.
  EXPECT_EQ(BoxTitleWidth(12), 11);
  EXPECT_EQ(BoxTitleWidth(23), 21);
  EXPECT_EQ(BoxTitleWidth(2), 1);
}

TEST(MessageEncoding, MapsFrenchLettersAndRefusesWhatCp437Lacks) {
  std::string out, why;
  ASSERT_TRUE(EncodeCp437("éèêàçùôîÉ", out, why)) << why;
  EXPECT_EQ(out, "\x82\x8A\x88\x85\x87\x97\x93\x8C\x90");
  ASSERT_TRUE(EncodeCp437("log(β) µ ß α Σ", out, why)) << why;
  EXPECT_EQ(out, std::string("log(\xE1) \xE6 \xE1 \xE0 \xE4"));

  struct Bad {
    const char* text;
    const char* reason;
  };
  const Bad bad[] = {
      {"À gauche", "U+00C0"},         // capital A grave
      {"Être", "U+00CA"},             // capital E circumflex
      {"cœur", "U+0153"},             // oe ligature
      {"a\tb", "control character"},  // tab
      {"a\x1A", "control character"}, // DOS end of file
      {"pH\xC2\xA0:", "no-break space"},
      {"pH\xE2\x80\xAF:", "no-break space"},
      {"caf\xC3", "malformed UTF-8"},
      {"\xC0\xAF", "malformed UTF-8"},  // overlong
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(EncodeCp437(b.text, out, why)) << b.text;
    EXPECT_NE(why.find(b.reason), std::string::npos) << b.text << ": " << why;
  }
}

// Parses three small sources; TMC always holds the answer letters.
std::vector<Diagnostic> Diagnose(const std::string& tmc, const std::string& tmm = "", const std::string& tml = "") {
  Sources s;
  std::vector<Diagnostic> diags;
  ParseSource(Table::TMC, "mesc.txt", tmc + "93 | letter | yes | q | \"O\"\n94 | letter | no | q | \"N\"\n", s[0], diags);
  ParseSource(Table::TMM, "mesm.txt", tmm, s[1], diags);
  ParseSource(Table::TML, "mesl.txt", tml, s[2], diags);
  if (diags.empty()) diags = Check(s);
  return diags;
}

TEST(MessageSources, ReportMistakesWithTheirLine) {
  struct Case {
    const char* tmc;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"# comment\n\n104 | - | r | p | \"x\"\n", 3, "not in 1..103"},
      {"5 | - | r | p | \"a\"\n5 | - | r | p | \"b\"\n", 2, "ascending order"},
      {"2 | - | r | p | \"a\"\n1 | - | r | p | \"b\"\n", 2, "ascending order"},
      {"1 | - | r | p | Simulation\n", 1, "double quotes"},
      {"1 | - | r | \"Simulation\"\n", 1, "expected: index"},
      {"1 | wide:6 | r | p | \"a\"\n", 1, "unknown rule"},
      {"1 | in:TMZ[1]:0 | r | p | \"a\"\n", 1, "bad reference"},
      {"1 | - |  | p | \"a\"\n", 1, "role and place"},
      {"1 | - | r | p | \"\"\n", 1, "empty text"},
      {"\n\n1 | - | r | p | \"Écran À\"\n", 3, "U+00C0"},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> d = Diagnose(c.tmc);
    ASSERT_FALSE(d.empty()) << c.tmc;
    EXPECT_EQ(d[0].line, c.line) << c.tmc;
    EXPECT_NE(d[0].message.find(c.reason), std::string::npos) << c.tmc << " -> " << d[0].Format();
  }
}

TEST(MessageSources, RefuseTextsThatDoNotFitTheirPlace) {
  struct Case {
    std::string tmc, tmm, tml;
    const char* reason;
  };
  const Case cases[] = {
      // A graph-menu label of 12 characters overflows a seventh of the screen.
      {"37 | gbar:7 | leave | graph menu | \"Sortie-graph\"\n", "", "", "at most 11"},
      // The capacity of a table applies even without a rule.
      {"7 | - | r | p | \"thirteen-char\"\n", "", "", "the table holds 12"},
      {"", "", "1 | - | r | p | \"" + std::string(77, 'a') + "\"\n", "the table holds 75"},
      {"32 | =9 | confirm | top box | \"Tracer\"\n", "", "", "exactly 9"},
      // A command word must match the header line it is rewritten over.
      {"19 | in:TMM[9]:0 | accept | header | \"Valider\"\n", "9 | - | header | box | \"Suite  Vider Abandon\"\n", "",
       "must appear in TMM[9]"},
      {"19 | in:TMM[9]:15 | accept | header | \"Abandons\"\n", "9 | - | header | box | \"Suite  Vider Abandon\"\n", "",
       "must appear in TMM[9]"},
      {"19 | in:TMM[9]:0 | accept | header | \"Suite\"\n", "", "", "which has no text"},
      {"", "12 | same:TMM[13] | page | catalogue | \"Acides\"\n13 | - | page | catalogue | \"Sels et ions\"\n", "",
       "each is written over the other"},
      {"", "21 | - | part 2 | status | \" et encore un complément\"\n",
       "20 | with:TMM[21]:40 | part 1 | status | \"Choix refusé : grandeur déjà prise\"\n", "at most 40"},
      {"", "", "1 | yn | question | status | \"La conserver ? (o/n)\"\n", "must end with \"(O/N)\""},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> d = Diagnose(c.tmc, c.tmm, c.tml);
    ASSERT_EQ(d.size(), 1u) << c.tmc << c.tmm << c.tml;
    EXPECT_NE(d[0].message.find(c.reason), std::string::npos) << d[0].Format();
  }
}

TEST(MessageSources, RequireCapitalAnswerLetters) {
  // The key typed is capitalised before the comparison: a small letter never matches.
  Sources s;
  std::vector<Diagnostic> diags;
  ParseSource(Table::TMC, "mesc.txt", "93 | letter | yes | q | \"o\"\n94 | letter | no | q | \"NO\"\n", s[0], diags);
  ASSERT_TRUE(diags.empty());
  EXPECT_EQ(Check(s).size(), 2u);
}

TEST(MessageSources, GiveOneLinePerEntryWithEmptyLinesForGaps) {
  Sources s;
  std::vector<Diagnostic> diags;
  ASSERT_TRUE(ParseSource(Table::TMM, "mesm.txt", "2 | - | r | p | \" à \"\n53 | - | r | p | \"fin\"\n", s[1], diags));
  std::string fic = FicContent(s[1]);
  EXPECT_EQ(std::count(fic.begin(), fic.end(), '\n'), 53);
  EXPECT_EQ(fic.substr(0, 7), "\r\n \x85 \r\n");  // blanks kept, CP437 a grave
  EXPECT_EQ(fic.substr(fic.size() - 5), "fin\r\n");
}

}  // namespace
