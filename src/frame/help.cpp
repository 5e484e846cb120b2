#include "frame/help.h"

#include <algorithm>
#include <cstdlib>

#include "frame/state.h"
#include "frame/textui.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kx {
namespace {

constexpr char kF1 = ';';  // scan code of F1
constexpr int kGlyph = 8;  // default graphics font, pixels a side
constexpr int kWindowColumns = kHelpWidth + 2;  // the frame around the text

// A line of the file as the window shows it: at most n characters, control
// bytes (which the console would act on) as blanks.
std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}

void NotInstalled(HelpPage& page, const char* why) {
  page.title = "Aide";
  page.lines = {Cp437(why), "", Cp437("Elle se trouve dans le fichier AIDE.FIC, à côté du programme.")};
}

// Waits for Escape or F1; every other key is dropped.
void WaitForClose() {
  for (;;) {
    const char c = ReadKey();
    if (c == key::ESC) return;
    if (c == 0 && KeyPressed() && ReadKey() == kF1) return;
  }
}

std::string Footer() { return Cp437(" Esc ou F1 : retour "); }

// --- Text screen ----------------------------------------------------------

void WriteAt(int x, int y, std::string_view s) {
  GotoXY(x, y);
  Write(s);
}

void ShowOnText(const HelpPage& page) {
  Machine& m = M();
  const TextScreen saved = m.text;
  const int n = static_cast<int>(page.lines.size());
  const int bottom = n + 3;  // title edge, the lines, a blank row, the bottom edge
  Window(1, 1, 80, 25);
  CursorVisible(false);
  INVERSE(false);
  const std::string blank(kHelpWidth, ' ');
  for (int y = 2; y < bottom; ++y) WriteAt(2, y, blank);
  CADRE(1, 1, 80, bottom, "");
  for (int k = 0; k < n; ++k) WriteAt(2, k + 2, page.lines[static_cast<std::size_t>(k)]);
  const std::string title = " " + page.title + " ";
  SINVERSE();
  WriteAt(41 - static_cast<int>(title.size()) / 2, 1, title);
  INVERSE(false);
  const std::string footer = Footer();
  WriteAt(41 - static_cast<int>(footer.size()) / 2, bottom, footer);

  WaitForClose();
  m.text = saved;
  m.presenter().ScreenChanged(m);
}

// --- Graphics screen ------------------------------------------------------

struct GraphSettings {
  ViewPortType view{};
  FillSettingsType fill{};
  LineSettingsType line{};
  TextSettingsType text{};
  int colour = 0;
  int cp_x = 0, cp_y = 0;
};

GraphSettings SaveSettings() {
  GraphSettings s;
  GetViewSettings(s.view);
  GetFillSettings(s.fill);
  GetLineSettings(s.line);
  GetTextSettings(s.text);
  s.colour = GetColor();
  s.cp_x = GetX();
  s.cp_y = GetY();
  return s;
}

void RestoreSettings(const GraphSettings& s) {
  SetViewPort(s.view.x1, s.view.y1, s.view.x2, s.view.y2, s.view.clip);
  SetFillStyle(s.fill.pattern, s.fill.color);
  SetLineStyle(s.line.linestyle, s.line.upattern, s.line.thickness);
  SetTextStyle(s.text.font, s.text.direction, s.text.charsize);
  SetTextJustify(s.text.horiz, s.text.vert);
  SetColor(s.colour);
  MoveTo(s.cp_x, s.cp_y);  // after the viewport, which resets it
}

// The window drawn over the graph, 80 letters wide, centred; its rows are
// as high as the screen allows, from 10 pixels down to the font's 8.
void DrawOverGraph(const HelpPage& page) {
  const int n = static_cast<int>(page.lines.size());
  const int rows = n + 3;
  const int row_h = std::clamp((GetMaxY() + 1) / rows, kGlyph, kGlyph + 2);
  const int w = kWindowColumns * kGlyph;
  const int h = rows * row_h;
  const int x0 = (GetMaxX() + 1 - w) / 2;
  const int y0 = std::max(0, (GetMaxY() + 1 - h) / 2);
  const int pad = (row_h - kGlyph) / 2;

  Image under;
  GetImage(x0, y0, x0 + w - 1, y0 + h - 1, under);
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 1);
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(x0, y0, x0 + w - 1, y0 + h - 1);
  SetFillStyle(SOLID_FILL, COULEUR[2]);
  Bar(x0, y0, x0 + w - 1, y0 + row_h - 1);
  SetColor(COULEUR[1]);
  Rectangle(x0, y0, x0 + w - 1, y0 + h - 1);
  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  SetColor(COULEUR[5]);
  OutTextXY(x0 + w / 2, y0 + pad, page.title);
  SetColor(COULEUR[1]);
  OutTextXY(x0 + w / 2, y0 + (rows - 1) * row_h + pad, Footer());
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  for (int k = 0; k < n; ++k)
    OutTextXY(x0 + kGlyph, y0 + (k + 1) * row_h + pad, page.lines[static_cast<std::size_t>(k)]);

  WaitForClose();
  PutImage(x0, y0, under, COPY_PUT);
}

void ShowOnGraphics(const HelpPage& page) {
  const GraphSettings settings = SaveSettings();
  SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
  if (GetMaxX() + 1 >= kWindowColumns * kGlyph) {
    DrawOverGraph(page);
  } else {
    // A 320-pixel screen holds 40 letters: the page goes to the text screen
    // and the whole graph is put back afterwards.
    Image graph;
    GetImage(0, 0, GetMaxX(), GetMaxY(), graph);
    const int background = GetBkColor();
    const TextScreen text = M().text;
    RestoreCrtMode();
    ShowOnText(page);
    SetGraphMode(GetGraphMode());
    M().text = text;
    SetBkColor(background);
    PutImage(0, 0, graph, COPY_PUT);
  }
  RestoreSettings(settings);
  M().presenter().ScreenChanged(M());
}

}  // namespace

bool LoadHelpPage(int n, HelpPage& page) {
  page = HelpPage{};
  std::vector<std::string> lines;
  if (!ReadTextLines(NOMPROG + "aide.fic", lines)) {
    NotInstalled(page, "L'aide n'est pas installée : le fichier AIDE.FIC est absent.");
    return false;
  }
  // A page is "@n title" and the lines up to the next page.
  const std::string mark = "@" + std::to_string(n);
  bool found = false;
  for (const std::string& l : lines) {
    if (!l.empty() && l[0] == '@') {
      if (found) break;
      found = l.compare(0, mark.size(), mark) == 0 && (l.size() == mark.size() || l[mark.size()] == ' ');
      if (found) page.title = Cut(l.size() > mark.size() ? l.substr(mark.size() + 1) : "", kHelpWidth - 3);
      continue;
    }
    if (found && static_cast<int>(page.lines.size()) < kHelpLines) page.lines.push_back(Cut(l, kHelpWidth));
  }
  if (!found) {
    NotInstalled(page, "L'aide de cet écran n'est pas installée : AIDE.FIC est incomplet.");
    return false;
  }
  return true;
}

void AIDE() {
  HelpPage page;
  LoadHelpPage(IAIDE, page);
  // The screen shown decides, even where IGR lags behind a mode switch.
  if (M().fb.active)
    ShowOnGraphics(page);
  else
    ShowOnText(page);
}

bool HelpInEntry() {
  if (PeekKey() != kF1) return false;
  ReadKey();
  AIDE();
  return true;
}

}  // namespace kx
