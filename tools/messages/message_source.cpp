#include "message_source.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "cp437_encoder.h"

namespace kx::messages {
namespace {

constexpr TableInfo kTables[3] = {
    {"TMC", "mesc.fic", 103, 12},
    {"TMM", "mesm.fic", 53, 36},
    {"TML", "mesl.fic", 51, 75},
};

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

bool ParseInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// "TMC[19]" -> Ref.
bool ParseRef(std::string_view s, Ref& r) {
  if (s.size() < 6 || s.back() != ']' || s[3] != '[') return false;
  std::string_view name = s.substr(0, 3);
  if (name == "TMC")
    r.table = Table::TMC;
  else if (name == "TMM")
    r.table = Table::TMM;
  else if (name == "TML")
    r.table = Table::TML;
  else
    return false;
  return ParseInt(s.substr(4, s.size() - 5), r.index) && r.index >= 1 && r.index <= Info(r.table).entries;
}

// Number of characters of a UTF-8 string (for the documentation only).
std::size_t Utf8Length(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Quoted(std::string_view cp437) { return "\"" + DecodeCp437(cp437) + "\""; }

}  // namespace

const TableInfo& Info(Table t) { return kTables[static_cast<int>(t)]; }

int TextBarWidth(int n) { return kScreenColumns / n - 1; }

int GraphicsBarWidth(int n) {
  // Cell i spans w*(i-1) .. w*i with its frame; the text is centred on
  // trunc((i - 0.5) * w + 1) and must stay within the fill w*(i-1)+1 .. w*i-1.
  const int w = kNarrowestMaxX / n;
  int best = 0;
  for (int len = 1; len * kFontWidth <= w; ++len) {
    bool fits = true;
    for (int i = 1; i <= n && fits; ++i) {
      int centre = static_cast<int>((i - 0.5) * w + 1);
      int left = centre - len * kFontWidth / 2;
      int right = left + len * kFontWidth - 1;
      fits = left >= w * (i - 1) + 1 && right <= w * i - 1;
    }
    if (fits) best = len;
  }
  return best;
}

int GraphicsPromptWidth(int n) {
  // The prompt starts one letter into the cell (the cell starts at
  // trunc(MAXX*(i-1)/n)); the typed digits follow one letter after it.
  const int w = kNarrowestMaxX / n;
  int best = -1;
  for (int len = 0; len * kFontWidth <= w; ++len) {
    bool fits = true;
    for (int i = 1; i <= n && fits; ++i) {
      int start = kNarrowestMaxX * (i - 1) / n + kFontWidth;
      int right = start + (len + 1 + kEntryBufferChars) * kFontWidth - 1;
      fits = right <= w * i - 1;
    }
    if (fits) best = len;
  }
  return best;
}

int BoxTitleWidth(int w) {
  // Title written from x1 + w div 2 - min(w, len) div 2; the corners are at x1, x1 + w.
  int best = 0;
  for (int len = 1; len <= w; ++len) {
    int left = w / 2 - std::min(w, len) / 2;
    if (left >= 1 && left + len - 1 <= w - 1) best = len;
  }
  return best;
}

std::string RefName(const Ref& r) { return std::string(Info(r.table).name) + "[" + std::to_string(r.index) + "]"; }

const Entry* Source::Find(int index) const {
  for (const Entry& e : entries)
    if (e.index == index) return &e;
  return nullptr;
}

std::string Diagnostic::Format() const { return file + ":" + std::to_string(line) + ": error: " + message; }

bool ParseRule(std::string_view token, Rule& rule, std::string& error) {
  rule = Rule{};
  rule.token = std::string(token);
  auto fail = [&](const std::string& why) {
    error = "rule '" + std::string(token) + "': " + why;
    return false;
  };
  if (token == "yn") {
    rule.kind = Rule::YesNo;
    return true;
  }
  if (token == "letter") {
    rule.kind = Rule::Letter;
    return true;
  }
  if (token.size() > 1 && token[0] == '=') {
    rule.kind = Rule::Exact;
    if (!ParseInt(token.substr(1), rule.value) || rule.value < 0) return fail("expected =N");
    rule.explain = "exactly " + std::to_string(rule.value);
    return true;
  }
  // Cross references: in:REF:OFFSET, same:REF, with:REF:N.
  auto colon = token.find(':');
  std::string_view head = token.substr(0, colon);
  if (head == "in" || head == "same" || head == "with") {
    if (colon == std::string_view::npos) return fail("missing reference");
    std::string_view rest = token.substr(colon + 1);
    auto second = rest.find(':');
    if (!ParseRef(rest.substr(0, second), rule.ref)) return fail("bad reference (TMC[n], TMM[n] or TML[n] within the table)");
    if (head == "same") {
      rule.kind = Rule::Same;
      return second == std::string_view::npos ? true : fail("same:REF takes no number");
    }
    if (second == std::string_view::npos || !ParseInt(rest.substr(second + 1), rule.value) || rule.value < 0)
      return fail(head == "in" ? "expected in:REF:OFFSET" : "expected with:REF:N");
    rule.kind = head == "in" ? Rule::Inside : Rule::With;
    return true;
  }
  // Widths: BASE or BASE-K, the text being followed by K more characters.
  rule.kind = Rule::Max;
  std::string_view base = token;
  int minus = 0;
  auto dash = token.rfind('-');
  if (dash != std::string_view::npos && dash > 0) {
    if (!ParseInt(token.substr(dash + 1), minus) || minus < 0) return fail("expected BASE-K");
    base = token.substr(0, dash);
  }
  int width = 0;
  std::string why;
  auto cells = [&](std::string_view prefix, int& n) {
    return base.substr(0, prefix.size()) == prefix && ParseInt(base.substr(prefix.size()), n) && n >= 1 && n <= 20;
  };
  int n = 0;
  if (ParseInt(base, width) && width >= 0) {
    why = "columns free at that place";
  } else if (base == "status") {
    width = kStatusWidth;
    why = "status line";
  } else if (base == "msgbar") {
    width = kMessageBarWidth;
    why = "message bar, one line";
  } else if (cells("tbar:", n)) {
    width = TextBarWidth(n);
    why = "text bar of " + std::to_string(n) + " cells";
  } else if (cells("gbar:", n)) {
    width = GraphicsBarWidth(n);
    why = "graphics bar of " + std::to_string(n) + " cells";
  } else if (cells("bar:", n)) {
    width = std::min(TextBarWidth(n), GraphicsBarWidth(n));
    why = "bar of " + std::to_string(n) + " cells on either screen: text " + std::to_string(TextBarWidth(n)) +
          ", graphics " + std::to_string(GraphicsBarWidth(n));
  } else if (cells("prompt:", n)) {
    width = GraphicsPromptWidth(n);
    why = "number-entry prompt in a graphics bar of " + std::to_string(n) + " cells";
  } else if (base.substr(0, 4) == "box:" && ParseInt(base.substr(4), n) && n >= 2) {
    width = BoxTitleWidth(n);
    why = "title of a box " + std::to_string(n) + " wide";
  } else {
    return fail("unknown rule");
  }
  if (minus > 0) why += ", less " + std::to_string(minus) + " for what follows it";
  rule.value = width - minus;
  if (rule.value < 0) return fail("leaves no room");
  rule.explain = why;
  return true;
}

bool ParseSource(Table table, const std::string& path, std::string_view content, Source& out,
                 std::vector<Diagnostic>& diags) {
  out = Source{};
  out.table = table;
  out.path = path;
  const TableInfo& info = Info(table);
  const std::size_t before = diags.size();
  int line_no = 0;
  std::size_t pos = content.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // an editor's byte-order mark
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    auto error = [&](const std::string& m) { diags.push_back({path, line_no, m}); };
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;

    // Four separators, then the quoted text (which may hold any character).
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
      std::size_t bar = trimmed.find('|', start);
      if (bar == std::string::npos) break;
      fields.push_back(Trim(std::string_view(trimmed).substr(start, bar - start)));
      start = bar + 1;
    }
    if (fields.size() != 4) {
      error("expected: index | rules | role | where shown | \"text\"");
      continue;
    }
    std::string quoted = Trim(std::string_view(trimmed).substr(start));
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
      error("the text must stand between double quotes");
      continue;
    }
    Entry e;
    e.line = line_no;
    e.text = quoted.substr(1, quoted.size() - 2);
    if (!ParseInt(fields[0], e.index) || e.index < 1 || e.index > info.entries) {
      error("index '" + fields[0] + "' is not in 1.." + std::to_string(info.entries));
      continue;
    }
    const std::string name = std::string(info.name) + "[" + std::to_string(e.index) + "]";
    if (!out.entries.empty() && e.index <= out.entries.back().index) {
      error(name + " comes after " + std::string(info.name) + "[" + std::to_string(out.entries.back().index) +
            "]: entries must be in ascending order, each once");
      continue;
    }
    e.rules_text = fields[1];
    e.role = fields[2];
    e.place = fields[3];
    if (e.role.empty() || e.place.empty()) error(name + ": role and place must be given");
    if (e.text.empty()) error(name + ": empty text (leave the entry out instead)");
    if (e.rules_text != "-") {
      std::istringstream tokens(e.rules_text);
      std::string token;
      while (tokens >> token) {
        Rule r;
        std::string why;
        if (ParseRule(token, r, why))
          e.rules.push_back(r);
        else
          error(name + ": " + why);
      }
    }
    std::string why;
    if (!EncodeCp437(e.text, e.bytes, why)) error(name + ": " + why);
    out.entries.push_back(std::move(e));
  }
  return diags.size() == before;
}

bool LoadSource(Table table, const std::string& path, Source& out, std::vector<Diagnostic>& diags) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    diags.push_back({path, 0, "cannot read the file"});
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  return ParseSource(table, path, content.str(), out, diags);
}

int MaxLength(const Entry& e, Table t) {
  int limit = Info(t).width;
  for (const Rule& r : e.rules)
    if (r.kind == Rule::Max) limit = std::min(limit, r.value);
  return limit;
}

std::vector<Diagnostic> Check(const Sources& sources) {
  std::vector<Diagnostic> diags;
  auto find = [&](const Ref& r) { return sources[static_cast<int>(r.table)].Find(r.index); };
  for (const Source& s : sources) {
    const TableInfo& info = Info(s.table);
    for (const Entry& e : s.entries) {
      const std::string name = std::string(info.name) + "[" + std::to_string(e.index) + "]";
      auto error = [&](const std::string& m) { diags.push_back({s.path, e.line, name + " " + Quoted(e.bytes) + ": " + m}); };
      const int len = static_cast<int>(e.bytes.size());
      if (len > info.width) error(std::to_string(len) + " characters, the table holds " + std::to_string(info.width));
      for (const Rule& r : e.rules) {
        const Entry* other = r.kind == Rule::Inside || r.kind == Rule::Same || r.kind == Rule::With ? find(r.ref) : nullptr;
        std::string ref = RefName(r.ref);
        switch (r.kind) {
          case Rule::Max:
            if (len > r.value)
              error(std::to_string(len) + " characters, at most " + std::to_string(r.value) + " (" + r.token + ": " +
                    r.explain + ")");
            break;
          case Rule::Exact:
            if (len != r.value) error(std::to_string(len) + " characters, must be exactly " + std::to_string(r.value));
            break;
          case Rule::Inside:
            if (!other)
              error("refers to " + ref + ", which has no text");
            else if (r.value + len > static_cast<int>(other->bytes.size()) ||
                     other->bytes.compare(r.value, e.bytes.size(), e.bytes) != 0)
              error("must appear in " + ref + " " + Quoted(other->bytes) + " from character " + std::to_string(r.value + 1) +
                    " (it is rewritten over it)");
            break;
          case Rule::Same:
            if (!other)
              error("refers to " + ref + ", which has no text");
            else if (other->bytes.size() != e.bytes.size())
              error(std::to_string(len) + " characters, " + ref + " " + Quoted(other->bytes) + " has " +
                    std::to_string(other->bytes.size()) + " (each is written over the other)");
            break;
          case Rule::With:
            if (!other)
              error("refers to " + ref + ", which has no text");
            else if (len + static_cast<int>(other->bytes.size()) > r.value)
              error("followed by " + ref + " " + Quoted(other->bytes) + " makes " + std::to_string(len + other->bytes.size()) +
                    " characters, at most " + std::to_string(r.value));
            break;
          case Rule::YesNo: {
            const Entry* yes = sources[0].Find(93);
            const Entry* no = sources[0].Find(94);
            std::string tail = "(" + (yes ? yes->bytes : "") + "/" + (no ? no->bytes : "") + ")";
            if (e.bytes.size() < tail.size() || e.bytes.compare(e.bytes.size() - tail.size(), tail.size(), tail) != 0)
              error("a yes/no question must end with " + Quoted(tail) + ", the answer letters TMC[93] and TMC[94]");
            break;
          }
          case Rule::Letter:
            if (len != 1 || e.bytes[0] < 'A' || e.bytes[0] > 'Z')
              error("must be one capital letter: the key typed is capitalised before it is compared");
            break;
        }
      }
    }
  }
  return diags;
}

std::string FicContent(const Source& s) {
  std::string out;
  const int n = Info(s.table).entries;
  for (int k = 1; k <= n; ++k) {
    if (const Entry* e = s.Find(k)) out += e->bytes;
    out += "\r\n";
  }
  return out;
}

namespace {

std::string CodeSpan(std::string_view utf8) {
  std::string text = "\"" + std::string(utf8) + "\"";
  std::string escaped;
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  bool tick = escaped.find('`') != std::string::npos;
  return tick ? "`` " + escaped + " ``" : "`" + escaped + "`";
}

std::string Cell(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string LimitText(const Entry& e, Table t) {
  std::string out = "≤ " + std::to_string(MaxLength(e, t));
  std::string detail;
  auto add = [&](const std::string& d) { detail += (detail.empty() ? "" : "; ") + d; };
  for (const Rule& r : e.rules) {
    switch (r.kind) {
      case Rule::Max:
        // A plain number is the room at the place the entry describes.
        if (r.token != std::to_string(r.value)) add("`" + r.token + "` = " + std::to_string(r.value) + " (" + r.explain + ")");
        break;
      case Rule::Exact:
        out = "= " + std::to_string(r.value);
        break;
      case Rule::Inside:
        add("rewritten over " + RefName(r.ref) + " from its character " + std::to_string(r.value + 1));
        break;
      case Rule::Same:
        add("as long as " + RefName(r.ref));
        break;
      case Rule::With:
        add("with " + RefName(r.ref) + " after it ≤ " + std::to_string(r.value));
        break;
      case Rule::YesNo:
        add("ends with the answer letters");
        break;
      case Rule::Letter:
        add("one capital letter");
        break;
    }
  }
  return detail.empty() ? out : out + "<br>" + detail;
}

}  // namespace

std::string DocMarkdown(const Sources& sources) {
  std::ostringstream o;
  o << "# Message tables\n\n"
       "<!-- Generated by gen_messages --doc from data/messages/mesc.txt, mesm.txt, mesl.txt and aide.txt. "
       "Do not edit: change the sources and run `cmake --build <build> --target messages_doc`. -->\n\n"
       "Every menu label, prompt and help line of Kemitrax is read at start from three message files "
       "beside the program. Line k of a file is entry k of its table; a line longer than the table's "
       "capacity is cut.\n\n"
       "| Table | File | Entries | Capacity |\n|---|---|---|---|\n";
  for (const Source& s : sources) {
    const TableInfo& i = Info(s.table);
    o << "| `" << i.name << "` | `" << i.file << "` | " << i.entries << " | " << i.width << " characters |\n";
  }
  o << "\nThe build generates the files from the UTF-8 sources `data/messages/mesc.txt`, `mesm.txt` and "
       "`mesl.txt` (tool `gen_messages`): CP437 characters, one message per line, CR LF line ends. "
       "A character that CP437 lacks (for instance À, È, Ê, Î, Ô, œ), a control character or a "
       "no-break space stops the build with the file, the line and the reason, and so does a text "
       "longer than its place allows. The test `test_messages` checks the generated files against "
       "the same rules, checks that every entry the program's code names is not empty, and that this "
       "page is in sync with the sources.\n\n"
       "The answers to every yes/no question are the letters `TMC[93]` (yes) and `TMC[94]` (no), "
       "compared after the key typed is capitalised; the questions end with \"(O/N)\" built from them.\n\n";

  o << "## Width rules\n\n"
       "A width is the number of characters a text may have at its place; the tightest rule and the "
       "table's capacity apply. A rule `BASE-K` leaves K characters for what the program writes after "
       "the text (a value, a number, a name).\n\n"
       "| Rule | Width | Derivation |\n|---|---|---|\n"
       "| `N` | N | the columns free at that place of a text screen, or on a printed line |\n"
       "| `status` | "
    << kStatusWidth
    << " | status line, row 23, columns 1..78: the text is centred and framed by two blanks |\n"
       "| `msgbar` | "
    << kMessageBarWidth
    << " | message bar at the foot of the graphics screen, one line (a longer text takes two lines) |\n"
       "| `tbar:n` | 80 div n − 1 | one cell of an n-cell menu bar on the text screen |\n"
       "| `gbar:n` | see below | one cell of an n-cell menu bar on the graphics screen: the text, 8 pixels "
       "a character, centred inside the cell's frame at the narrowest graphics mode (640 pixels, largest "
       "column "
    << kNarrowestMaxX
    << ") |\n"
       "| `bar:n` | the smaller | a menu bar drawn on whichever screen is active (the main menu) |\n"
       "| `prompt:n` | see below | prompt of a number typed into a graphics cell, leaving one letter's gap "
       "and "
    << kEntryBufferChars
    << " characters of entry |\n"
       "| `box:w` | w − 1, or w − 2 for odd w | title centred on the top edge of a framed box of width w "
       "without covering a corner |\n"
       "| `=N` | exactly N | a text over which the program later writes a highlight at a fixed column |\n"
       "| `in:REF:k` | — | the text is rewritten, highlighted, over entry REF from its character k + 1 |\n"
       "| `same:REF` | — | two texts written over each other at the same place |\n"
       "| `with:REF:N` | — | the text followed by entry REF takes at most N characters |\n"
       "| `yn` | — | a yes/no question ending with \"(\" `TMC[93]` \"/\" `TMC[94]` \")\" |\n"
       "| `letter` | 1 | one capital letter |\n\n"
       "| Cells n | 1 | 2 | 3 | 4 | 5 | 6 | 7 |\n|---|---|---|---|---|---|---|---|\n| `tbar:n` |";
  for (int n = 1; n <= 7; ++n) o << " " << TextBarWidth(n) << " |";
  o << "\n| `gbar:n` |";
  for (int n = 1; n <= 7; ++n) o << " " << GraphicsBarWidth(n) << " |";
  o << "\n| `prompt:n` |";
  for (int n = 1; n <= 7; ++n) o << " " << std::max(0, GraphicsPromptWidth(n)) << " |";
  o << "\n\n";

  o << "## Messages by role\n\n"
       "Which entry the code shows for what. Code names a message by table and index, as `TML[12]`.\n\n";
  for (const Source& s : sources) {
    const TableInfo& i = Info(s.table);
    o << "### " << i.name << " (`" << i.file << "`)\n\n";
    for (const Entry& e : s.entries)
      o << "- `" << i.name << "[" << e.index << "]` → " << e.role << "\n";
    o << "\n";
  }

  o << "## Entries\n\n";
  for (const Source& s : sources) {
    const TableInfo& i = Info(s.table);
    o << "### " << i.name << ": " << i.entries << " entries of " << i.width << " characters, `" << i.file << "`\n\n"
      << "| Entry | Text | Length | Limit | Role | Where shown |\n|---|---|---|---|---|---|\n";
    for (const Entry& e : s.entries) {
      o << "| `" << i.name << "[" << e.index << "]` | " << CodeSpan(e.text) << " | " << Utf8Length(e.text) << " | "
        << Cell(LimitText(e, s.table)) << " | " << Cell(e.role) << " | " << Cell(e.place) << " |\n";
    }
    int unused = i.entries - static_cast<int>(s.entries.size());
    if (unused > 0) {
      o << "\nUnused entries (empty lines):";
      for (int k = 1; k <= i.entries; ++k)
        if (!s.Find(k)) o << " " << k;
      o << ".\n";
    }
    o << "\n";
  }
  return o.str();
}

}  // namespace kx::messages
