// The message sources: one UTF-8 text file per message table, the single
// source of the three CP437 message files, of their documentation and of the
// checks that every text fits where the program shows it.
//
// Source line:  index | rules | role | where shown | "text"
//   index   1..entries of the table, ascending, each at most once (missing
//           entries give empty lines in the message file)
//   rules   space-separated width and consistency rules (see Rule), or "-"
//   role    what the message is for, in a few words
//   where   the screen and the place on it, in the program's own terms
//   text    between the first and the last double quote of the line, so that
//           leading and trailing blanks are visible
// Blank lines and lines starting with '#' are comments.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kx::messages {

enum class Table { TMC = 0, TMM = 1, TML = 2 };

struct TableInfo {
  const char* name;  // "TMC"
  const char* file;  // "mesc.fic"
  int entries;       // number of messages the table holds
  int width;         // capacity of one message, in characters
};
const TableInfo& Info(Table t);

// Layout facts the width rules are derived from.
inline constexpr int kScreenColumns = 80;      // text screen
inline constexpr int kStatusWidth = 76;        // status line: row 23, columns 1..78, text framed by two blanks
inline constexpr int kMessageBarWidth = 80;    // message bar of the graphics screen, one line
inline constexpr int kNarrowestMaxX = 639;     // largest pixel column of the narrowest graphics mode (640 wide)
inline constexpr int kFontWidth = 8;           // default graphics font, pixels per character
inline constexpr int kEntryBufferChars = 10;   // digits kept by the number entry in a graphics cell

// Text columns of one cell of an n-cell menu bar on the text screen.
int TextBarWidth(int n);
// Characters that fit, centred, inside every cell of an n-cell menu bar on the
// graphics screen at the narrowest mode.
int GraphicsBarWidth(int n);
// Longest prompt of a number entry in a cell of an n-cell graphics bar that
// leaves room, after one letter's gap, for a full entry buffer.
int GraphicsPromptWidth(int n);
// Longest title that a framed box of width w (x2 - x1) centres on its top edge
// without covering a corner.
int BoxTitleWidth(int w);

struct Ref {
  Table table = Table::TMC;
  int index = 0;
};
std::string RefName(const Ref& r);  // "TMC[19]"

struct Rule {
  enum Kind {
    Max,       // length <= value
    Exact,     // length == value (text that a later write must cover exactly)
    Inside,    // the text appears in ref at character offset value
    Same,      // same length as ref (texts that overwrite each other)
    With,      // length + length of ref <= value (shown one after the other)
    YesNo,     // a question ending with "(" TMC[93] "/" TMC[94] ")"
    Letter,    // one capital letter A..Z (an answer compared after capitalising)
  };
  Kind kind = Max;
  int value = 0;
  Ref ref;
  std::string token;    // as written in the source
  std::string explain;  // how a width was derived, for the documentation
};

struct Entry {
  int index = 0;
  int line = 0;  // line in the source file
  std::string rules_text;
  std::vector<Rule> rules;
  std::string role;
  std::string place;
  std::string text;   // UTF-8, as written
  std::string bytes;  // CP437
};

struct Source {
  Table table = Table::TMC;
  std::string path;
  std::vector<Entry> entries;  // ascending index
  const Entry* Find(int index) const;
};

struct Diagnostic {
  std::string file;
  int line = 0;
  std::string message;
  std::string Format() const;  // "file:line: error: message"
};

// Parses one rule token; on failure returns false with a reason.
bool ParseRule(std::string_view token, Rule& rule, std::string& error);

// Parses a source file's content (path is only used in diagnostics).
bool ParseSource(Table table, const std::string& path, std::string_view content, Source& out,
                 std::vector<Diagnostic>& diags);
// Reads and parses a source file.
bool LoadSource(Table table, const std::string& path, Source& out, std::vector<Diagnostic>& diags);

using Sources = std::array<Source, 3>;  // indexed by Table

// The tightest length limit of an entry: its table's capacity and all Max rules.
int MaxLength(const Entry& e, Table t);

// Checks every entry's CP437 text (Entry::bytes) against its capacity and its
// rules, cross-references included. Returns one diagnostic per violation.
std::vector<Diagnostic> Check(const Sources& sources);

// Content of a message file: one line per entry 1..entries, CR LF ends.
std::string FicContent(const Source& s);

// The documentation, docs/messages.md.
std::string DocMarkdown(const Sources& sources);

}  // namespace kx::messages
