// The help pages: one UTF-8 source (data/messages/aide.txt) holding one page
// per help context, compiled to the CP437 file aide.fic that the help key
// shows, with the same encoding and width checks as the message tables.
//
// Source:
//   @N | role | "title"     starts the page of help context N (1..kHelpPages)
//   | text                  one line of that page: what follows "| " (or a
//                           bare "|" for an empty line); trailing blanks dropped
// Blank lines and lines starting with '#' are comments, inside pages too.
//
// aide.fic: for each page, a line "@N title", then its text lines; CR LF ends.
// A text line never starts with '@', so the page lines need no count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "message_source.h"

namespace kx::messages {

// The framed window of a page on the text screen: columns 1..80, the title on
// the top edge, the text from column 2, a blank row, the bottom edge on which
// the program writes how to leave. It stops above row 25, whose last cell
// cannot be written without scrolling the screen.
inline constexpr int kHelpPages = 11;    // help contexts 1..11
inline constexpr int kHelpColumns = 78;  // inside the frame, columns 2..79
inline constexpr int kHelpLines = 21;    // rows 2..22; the frame then ends on row 24 at most
// Title on the top edge of the 79-wide frame, written with a blank on each side.
inline constexpr int kHelpTitleWidth = 75;

struct HelpPage {
  int number = 0;
  int line = 0;  // of the header in the source
  std::string role;
  std::string title;                // UTF-8 as written
  std::string title_bytes;          // CP437
  std::vector<std::string> text;    // UTF-8 lines
  std::vector<std::string> bytes;   // CP437 lines
  std::vector<int> text_lines;      // source line of each text line
};

struct HelpSource {
  std::string path;
  std::vector<HelpPage> pages;  // ascending number
  const HelpPage* Find(int number) const;
};

// Parses and checks the whole source: page numbers, encoding, the width of
// every line and title and the number of lines of every page, and that every
// context 1..kHelpPages has its page. Returns true when nothing is wrong.
bool ParseHelpSource(const std::string& path, std::string_view content, HelpSource& out,
                     std::vector<Diagnostic>& diags);
bool LoadHelpSource(const std::string& path, HelpSource& out, std::vector<Diagnostic>& diags);

// Content of aide.fic.
std::string HelpFicContent(const HelpSource& s);

// The section of docs/messages.md that describes aide.fic and shows its pages.
std::string HelpDocMarkdown(const HelpSource& s);

}  // namespace kx::messages
