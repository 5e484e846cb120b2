// The help key: the page of the screen in use (IAIDE), read from aide.fic,
// shown in a window over the text screen or over the graph, which are put
// back exactly as they were when the window closes.
#pragma once

#include <string>
#include <vector>

namespace kx {

inline constexpr int kHelpWidth = 78;  // columns of a page line
inline constexpr int kHelpLines = 21;  // lines of a page

// One page, CP437.
struct HelpPage {
  std::string title;
  std::vector<std::string> lines;
};

// Page of help context n from NOMPROG + "aide.fic", lines and title cut to
// the window. Without the file, or without the page, the page says that the
// help is not installed and false is returned.
bool LoadHelpPage(int n, HelpPage& page);

// Help key: shows the page of IAIDE until Escape or F1, then restores the
// screen: on the text screen its cells, colours, cursor and text window; on
// the graphics screen the pixels under the window and the drawing settings.
// Reads its keys raw, so the keys of the screen underneath are not seen.
void AIDE();

// For the number entries, after the 0 byte of an extended key: when F1
// follows, takes it, shows the help and returns true, and the entry goes on
// with what was typed; otherwise the scan code stays queued and false is
// returned.
bool HelpInEntry();

}  // namespace kx
