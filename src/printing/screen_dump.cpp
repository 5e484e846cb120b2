/*
 * Prints the screen as a bit image, reading it back pixel by pixel in bands of eight rows.
 * ScreenDump first saves the menu strip and, when annotating, draws numbered tags whose covered
 * pixels are kept in print_state.tags. After the picture and an optional report it undoes the tags
 * and the strip, even when printing was aborted. The caller must have opened the printer port.
 */
#include "printing/screen_dump.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "platform/keyboard.h"
#include "printing/plotter.h"
#include "printing/printer_output.h"

namespace kx {
namespace {

constexpr int kLastTaggedRow = 250;

// Curves of the first run: those that get tags.
int FirstRunCurves() {
  // A run count of zero is treated as one. With 12 curves in 3 runs, curves 1 to 4 get tags.
  int runs = NCR > 0 ? NCR : 1;
  return std::clamp<int>(EXNCOURBE / runs, 0, print_state.tags.hi);
}

bool Inside(int v) { return v >= 400 && v <= 19600; }

// A row suits a tag if the point lies inside the margins and the other compared curves are at
// least 400 away in the same row: 5000 against 5300 fails, against 5400 passes. Later curves
// marked skip are not compared.
bool RowPasses(int row, int i, int n) {
  if (row > kLastTaggedRow) return false;
  if (!Inside(XEI[row][i]) || !Inside(YEI[row][i])) return false;
  for (int m = 1; m <= n; ++m) {
    if (m == i || (m > i && print_state.tags[m].skip)) continue;
    if (std::abs(YEI[row][m] - YEI[row][i]) < 400) return false;
  }
  return true;
}

std::string LegendEntry(int i) { return std::to_string(i) + ":" + CurveLabel(i) + "  "; }

// The menu strip as it was before the tags, put back after the dump.
Image SaveStrip() {
  // This rectangle must match the one PlaceDumpTags clears, or part of the strip would be lost.
  Image strip;
  GetImage(0, 0, MAXX, TextHeight("M") + 5, strip);
  return strip;
}

}  // namespace

void PlaceDumpTags() {
  int th = TextHeight("M");
  SetFillStyle(EMPTY_FILL, GetMaxColor());
  Bar(0, 0, MAXX, th + 5);
  print_state.tag_legend = "";
  int w = TextWidth("M") + 4;
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  int total = std::clamp<int>(EXNCOURBE, 0, print_state.tags.hi);
  for (int i = 1; i <= total; ++i) {
    print_state.tags[i].skip = false;
    print_state.tags[i].tagged = false;
  }
  // The lowest-numbered curve of a group keeps its tag: if 1, 3 and 5 are alike, 3 and 5 are
  // skipped.
  for (int i = 1; i <= total; ++i)
    for (int j = i + 1; j <= total; ++j)
      if (SameGroup(i, j)) print_state.tags[j].skip = true;

  int n = FirstRunCurves();
  for (int i = 1; i <= n; ++i) {
    DumpTag& tag = print_state.tags[i];
    if (tag.skip) continue;
    int points = YEI[2][i];
    int found = 0;
    for (int row = 5; row <= points && row <= kLastTaggedRow; row += 5)
      if (RowPasses(row, i, n)) {
        found = row;
        break;
      }
    // One step further along is preferred if it is clear too, so the tag sits less close to where
    // the free stretch begins.
    if (found > 0 && found + 5 <= points && RowPasses(found + 5, i, n)) found += 5;
    if (found > 0) {
      integer px = 0, py = 0;
      PCE(XEI[found][i], YEI[found][i], px, py);
      tag.px = px;
      tag.py = py;
      int x1 = px - 4, y1 = py - 4, y2 = py + th;
      // The saved image is wide enough for a two-digit box and must be taken before the box is
      // drawn.
      GetImage(x1, y1, x1 + 2 * w, y2, tag.under);
      tag.tagged = true;
      int x2 = i < 10 ? x1 + w : x1 + 2 * w - 2;
      SetFillStyle(EMPTY_FILL, 1);
      Bar(x1, y1, x2, y2);
      Rectangle(x1, y1, x2, y2);
      OutTextXY(x1 + 3, y1 + 2, std::to_string(i));
    }
    // A curve with no room for a tag still gets its legend entry.
    print_state.tag_legend.append(LegendEntry(i));
  }
  if (NPR > 0) {
    ShowPrecipitates();
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  }
  SetFillStyle(SOLID_FILL, 0);
}

void RemoveDumpTags() {
  // Last placed, first put back: a tag's saved image may hold part of an
  // earlier tag's box when the two overlap.
  for (int i = print_state.tags.hi; i >= print_state.tags.lo; --i) {
    DumpTag& tag = print_state.tags[i];
    if (!tag.tagged) continue;
    PutImage(tag.px - 4, tag.py - 4, tag.under, COPY_PUT);
    tag.under.clear();
    tag.under.shrink_to_fit();
    tag.tagged = false;
  }
}

void PrintBand(int m, int b, int last_row, bool invert) {
  if (KeyPressed()) {
    CH = ReadKey();
    if (CH == key::ESC) print_state.abort = true;
  }
  std::string band;
  if (m == 1) {
    band = "\x1B" "L";
  } else {
    band = "\x1B*";
    band += static_cast<char>(m);
  }
  int columns = MAXX + 1;
  // The column count goes low byte first: 640 columns give 128, then 2. Exactly that many data
  // bytes must follow, or the printer would take later text as graphics.
  band += static_cast<char>(columns & 0xFF);
  band += static_cast<char>((columns >> 8) & 0xFF);
  for (int x = 0; x <= MAXX; ++x) {
    // The top pixel of the band is the highest bit: j = 0 sets 0x80, j = 7 sets 0x01. Rows beyond
    // last_row stay 0 unless inverted.
    unsigned bits = 0;
    for (int j = 0; j <= last_row; ++j)
      if (GetPixel(x, 8 * b + j) != 0) bits |= 0x80u >> j;
    if (invert) bits = ~bits & 0xFFu;
    band += static_cast<char>(bits);
  }
  PrinterWrite(band);
  if (m != 4) PrinterWrite("\r\n");
}

void PrintBitImage(int m, bool invert) {
  m %= 8;
  if (m == 5 || m == 0) m = 4;
  // ESC 3 narrows the line spacing so that the bands join; ESC 2 below restores the normal one.
  // The literal is split because \x1B3 would be read as a single hex escape.
  PrinterWrite("\x1B" "3\x18");
  int rows = MAXY + 1;
  for (int b = 0; b < rows / 8; ++b) PrintBand(m, b, 7, invert);
  // A height that is no multiple of 8 needs a short last band: 350 rows give 43 full bands and one
  // of 6 rows.
  if (rows % 8 > 0) PrintBand(m, rows / 8, rows % 8 - 1, invert);
  PrinterWrite("\x1B" "2");
  PrinterLine();
  PrinterLine();
}

void ScreenDump() {
  Image strip = SaveStrip();
  if (print_state.annotate) PlaceDumpTags();
  MESGR(LEGENDE);
  PrinterLineFeed();
  if (!print_state.abort) {
    // PrintBitImage would reduce 5 to 4, so kind 5 becomes 6 beforehand; the change stays in PAR
    // after the dump.
    if (PAR[2] == 5) PAR[2] = 6;
    PrintBitImage(PAR[2] & 0xFF, false);
  }
  bool simulated = false;
  for (int i = 1; i <= std::clamp<int>(EXNCOURBE, 0, XEI[1].hi); ++i) simulated = simulated || XEI[1][i] == 0;
  if (!print_state.abort && simulated && print_state.annotate) {
    PrinterLine();
    PrinterLine();
    PrinterLine(std::string(9, ' ') + TMM[53]);
    PrinterLine("         ****************************");
    PrinterLine();
    PrinterLine(print_state.tag_legend);
    PrinterLine();
    PrinterLine();
    ConstantsBlock();
  }
  RemoveDumpTags();
  // The tags cleared the menu strip; the graph is left as it was found.
  PutImage(0, 0, strip, COPY_PUT);
}

}  // namespace kx
