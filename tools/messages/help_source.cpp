/*
 * Reads the help page source line by line into pages, checks them, and renders the result as the
 * bytes of aide.fic or as Markdown. Problems are appended to the caller's list of diagnostics and
 * parsing goes on, so one run can report several. Each text line is held twice: the CP437 form
 * serves for width checks and aide.fic, the UTF-8 form for the documentation. The two renderers
 * check nothing themselves, so they rely on a parse that returned true.
 */
#include "help_source.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "cp437_encoder.h"

namespace kx::messages {
namespace {

// Carriage returns go too, so a source with CR LF line ends parses like one with LF.
std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return TrimRight(s.substr(b));
}

// "@N | role | "title"" -> page; false with a reason.
bool ParseHeader(const std::string& line, HelpPage& page, std::string& why) {
  const std::size_t bar1 = line.find('|');
  // A missing first bar is passed on as npos, so the single test below covers both bars.
  const std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
  if (bar2 == std::string::npos) {
    why = "expected: @N | role | \"title\"";
    return false;
  }
  // Skips the @, which the caller has already seen at index 0. For "@3 | menu | "Help"" bar1 is 3,
  // and the two characters "3 " trim to "3".
  const std::string number = Trim(std::string_view(line).substr(1, bar1 - 1));
  // from_chars stops at the first character that is no digit and still reports success, so "3x" is
  // refused only because p falls short of the end.
  auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), page.number);
  if (number.empty() || ec != std::errc() || p != number.data() + number.size() || page.number < 1 ||
      page.number > kHelpPages) {
    why = "page '" + number + "' is not a help context 1.." + std::to_string(kHelpPages);
    return false;
  }
  page.role = Trim(std::string_view(line).substr(bar1 + 1, bar2 - bar1 - 1));
  // Everything after the second bar belongs to the title, so further bars and inner quotes are
  // kept; only the outer quotes come off.
  const std::string quoted = Trim(std::string_view(line).substr(bar2 + 1));
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    why = "the title must stand between double quotes";
    return false;
  }
  page.title = quoted.substr(1, quoted.size() - 2);
  if (page.role.empty() || page.title.empty()) {
    why = "role and title must be given";
    return false;
  }
  return true;
}

}  // namespace

// The pointer refers into pages and is valid only until that vector changes.
const HelpPage* HelpSource::Find(int number) const {
  for (const HelpPage& p : pages)
    if (p.number == number) return &p;
  return nullptr;
}

bool ParseHelpSource(const std::string& path, std::string_view content, HelpSource& out,
                     std::vector<Diagnostic>& diags) {
  out = HelpSource{};
  out.path = path;
  // The list may already hold errors from other sources; the return value must reflect only those
  // added here.
  const std::size_t before = diags.size();
  int line_no = 0;
  std::size_t pos = content.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // an editor's byte-order mark
  HelpPage* page = nullptr;
  bool refused = false;  // the lines of a refused header say nothing more
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    // Keeps the left indentation, while the trimmed copy below serves to tell what kind of line
    // this is.
    const std::string line = TrimRight(content.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    auto error = [&](const std::string& m) { diags.push_back({path, line_no, m}); };
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;

    if (trimmed[0] == '@') {
      HelpPage p;
      p.line = line_no;
      std::string why;
      // Both are set before the checks, so that either refusal below leaves no current page and
      // the lines that follow are skipped without an error each.
      page = nullptr;
      refused = true;
      if (!ParseHeader(trimmed, p, why)) {
        error(why);
        continue;
      }
      const std::string name = "page " + std::to_string(p.number);
      // Compares with the last accepted page, so a repeated number fails as well as a lower one; a
      // refused header does not count.
      if (!out.pages.empty() && p.number <= out.pages.back().number) {
        error(name + " comes after page " + std::to_string(out.pages.back().number) +
              ": pages must be in ascending order, each once");
        continue;
      }
      // A bad title is reported but the page is kept, so its lines are still checked and it is not
      // also reported as missing.
      if (!EncodeCp437(p.title, p.title_bytes, why)) error(name + " title: " + why);
      if (static_cast<int>(p.title_bytes.size()) > kHelpTitleWidth)
        error(name + " title: " + std::to_string(p.title_bytes.size()) + " characters, at most " +
              std::to_string(kHelpTitleWidth) + " (top edge of the help window)");
      out.pages.push_back(std::move(p));
      // Taken after push_back, which may move the earlier pages and leave an older pointer
      // dangling.
      page = &out.pages.back();
      refused = false;
      continue;
    }

    if (trimmed[0] != '|') {
      error("expected a page header @N | role | \"title\" or a page line starting with |");
      continue;
    }
    if (!page) {
      if (!refused) error("a page line outside a page");
      continue;
    }
    // The text is what follows the bar and one blank, so indentation shows.
    std::string text = line.substr(line.find('|') + 1);
    // Only one blank goes: "|   Exit" gives "  Exit", and a bare bar gives an empty line.
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    const std::string name = "page " + std::to_string(page->number) + ", line " + std::to_string(page->text.size() + 1);
    std::string bytes, why;
    if (!EncodeCp437(text, bytes, why)) error(name + ": " + why);
    // Tested after the blank is removed, so "| @x" is refused while "|  @x" passes, its first byte
    // being a blank.
    if (!bytes.empty() && bytes[0] == '@')
      error(name + ": a line may not start with @, which marks a page in aide.fic");
    if (static_cast<int>(bytes.size()) > kHelpColumns)
      error(name + ": " + std::to_string(bytes.size()) + " characters, at most " + std::to_string(kHelpColumns) +
            " (width of the help window)");
    // Stored even after an error, so the three vectors stay parallel and the line count of the
    // page is right.
    page->text.push_back(text);
    page->bytes.push_back(bytes);
    page->text_lines.push_back(line_no);
  }

  for (const HelpPage& p : out.pages) {
    const int n = static_cast<int>(p.bytes.size());
    if (n == 0) diags.push_back({path, p.line, "page " + std::to_string(p.number) + " has no text"});
    // Index kHelpLines is the first line too many: with a limit of 21, entry 21 is the 22nd line,
    // which exists because n is larger.
    if (n > kHelpLines)
      diags.push_back({path, p.text_lines[kHelpLines], "page " + std::to_string(p.number) + ": " + std::to_string(n) +
                                                           " lines, at most " + std::to_string(kHelpLines) +
                                                           " (height of the help window)"});
  }
  // A gap has no line of its own, so it is reported at the last line read.
  for (int k = 1; k <= kHelpPages; ++k)
    if (!out.Find(k)) diags.push_back({path, line_no, "no page for help context " + std::to_string(k)});
  return diags.size() == before;
}

bool LoadHelpSource(const std::string& path, HelpSource& out, std::vector<Diagnostic>& diags) {
  // Binary mode hands the bytes to the parser unchanged on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    diags.push_back({path, 0, "cannot read the file"});
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  return ParseHelpSource(path, content.str(), out, diags);
}

// The CR LF ends are written out here, so the caller must write the string in binary mode or
// Windows would double the CR.
std::string HelpFicContent(const HelpSource& s) {
  std::string out;
  for (const HelpPage& p : s.pages) {
    out += "@" + std::to_string(p.number) + " " + p.title_bytes + "\r\n";
    for (const std::string& l : p.bytes) out += l + "\r\n";
  }
  return out;
}

std::string HelpDocMarkdown(const HelpSource& s) {
  std::ostringstream o;
  o << "## Help pages (`aide.fic`)\n\n"
       "The help key (F1) shows the page of the screen in use, whose number the screens leave in "
       "`IAIDE`. The build generates `aide.fic` from the UTF-8 source `data/messages/aide.txt` with the "
       "same tool and the same CP437 rules as the message files. A page has a title of at most "
    << kHelpTitleWidth << " characters, shown on the top edge of a framed window, and at most " << kHelpLines
    << " lines of at most " << kHelpColumns
    << " characters; the build refuses a longer one, a missing page or a line starting with `@`.\n\n"
       "In `aide.fic` each page is a line `@N title` followed by its text lines, CR LF line ends. The "
       "file is not one of the seven files the program needs to start: without it, or without the "
       "page of a screen, the help window says that the help is not installed.\n\n"
       "On the text screen the page opens in a framed window over the screen; on the graphics screen "
       "in a window drawn over the graph. Escape or F1 closes it and puts back the screen as it was "
       "(characters, colours, cursor and text window; or the graph's pixels and drawing settings), and "
       "a number being typed goes on where it was.\n\n"
       "| `IAIDE` | Screen | Title | Lines |\n|---|---|---|---|\n";
  for (const HelpPage& p : s.pages)
    o << "| " << p.number << " | " << p.role << " | " << p.title << " | " << p.bytes.size() << " |\n";
  o << "\n";
  for (const HelpPage& p : s.pages) {
    o << "### " << p.number << ". " << p.title << "\n\n```text\n";
    // Prints the UTF-8 lines inside a text fence, which preserves their indentation.
    for (const std::string& l : p.text) o << l << "\n";
    o << "```\n\n";
  }
  return o.str();
}

}  // namespace kx::messages
