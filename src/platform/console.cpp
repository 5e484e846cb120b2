/*
 * Keeps a text screen in the machine's shared cell array and moves an absolute, 1-based cursor
 * inside the current window. Output funnels through Write, which hands each byte either to the
 * graphics teletype or to Put, and Put wraps and scrolls by way of LineFeed and ScrollUp. Write
 * tells the presenter of the change once, after the whole text has been handled.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace kx {
namespace {

TextScreen& T() { return M().text; }

void ScrollUp(TextScreen& t) {
  // Rows are 1-based and the array 0-based, so cell[y] is the row below y; going downwards copies
  // each row before it is overwritten.
  for (int y = t.win_y1; y < t.win_y2; ++y)
    for (int x = t.win_x1; x <= t.win_x2; ++x) t.cell[y - 1][x - 1] = t.cell[y][x - 1];
  for (int x = t.win_x1; x <= t.win_x2; ++x) t.cell[t.win_y2 - 1][x - 1] = TextCell{' ', t.attr};
}

void LineFeed(TextScreen& t) {
  if (t.cur_y < t.win_y2)
    ++t.cur_y;
  else
    ScrollUp(t);
}

void Put(std::uint8_t c) {
  Machine& m = M();
  TextScreen& t = m.text;
  switch (c) {
    case 7:
      m.presenter().Bell();
      return;
    case 8:
      if (t.cur_x > t.win_x1) --t.cur_x;
      return;
    case 10:
      LineFeed(t);
      return;
    case 13:
      t.cur_x = t.win_x1;
      return;
    default:
      break;
  }
  t.cell[t.cur_y - 1][t.cur_x - 1] = TextCell{c, t.attr};
  // Wrapping happens as soon as the last column is filled, so a character in the bottom right cell
  // scrolls the window at once.
  if (++t.cur_x > t.win_x2) {
    t.cur_x = t.win_x1;
    LineFeed(t);
  }
}

}  // namespace

void ClrScr() {
  TextScreen& t = T();
  for (int y = t.win_y1; y <= t.win_y2; ++y)
    for (int x = t.win_x1; x <= t.win_x2; ++x) t.cell[y - 1][x - 1] = TextCell{' ', t.attr};
  t.cur_x = t.win_x1;
  t.cur_y = t.win_y1;
  M().presenter().ScreenChanged(M());
}

void ClrEol() {
  TextScreen& t = T();
  for (int x = t.cur_x; x <= t.win_x2; ++x) t.cell[t.cur_y - 1][x - 1] = TextCell{' ', t.attr};
}

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kTextCols || y2 > kTextRows || x1 > x2 || y1 > y2) return;
  TextScreen& t = T();
  t.win_x1 = x1;
  t.win_y1 = y1;
  t.win_x2 = x2;
  t.win_y2 = y2;
  t.cur_x = x1;
  t.cur_y = y1;
}

void GotoXY(int x, int y) {
  TextScreen& t = T();
  int ax = t.win_x1 + x - 1;
  int ay = t.win_y1 + y - 1;
  // Tested before anything is stored: in a window of columns 10 to 20, x = 3 gives column 12,
  // while x = 12 gives 21 and leaves the cursor alone.
  if (x < 1 || y < 1 || ax > t.win_x2 || ay > t.win_y2) return;
  t.cur_x = ax;
  t.cur_y = ay;
}

int WhereX() { return T().cur_x - T().win_x1 + 1; }
int WhereY() { return T().cur_y - T().win_y1 + 1; }

void TextColor(int c) {
  TextScreen& t = T();
  // Bits 0-3 hold the foreground, 4-6 the background and 7 the blink: colour 20 on attribute 0x17
  // keeps 0x10 and gives 0x94.
  t.attr = static_cast<std::uint8_t>((t.attr & 0x70) | (c & 0x0F) | ((c & 0x10) ? 0x80 : 0));
}

void TextBackground(int c) {
  TextScreen& t = T();
  t.attr = static_cast<std::uint8_t>((t.attr & 0x8F) | ((c & 0x07) << 4));
}

std::uint8_t TextAttr() { return T().attr; }
void SetTextAttr(std::uint8_t attr) { T().attr = attr; }

void Write(std::string_view cp437) {
  Machine& m = M();
  for (char ch : cp437) {
    auto c = static_cast<std::uint8_t>(ch);
    if (m.fb.active && m.graphics_teletype)
      m.graphics_teletype(c);
    else
      Put(c);
  }
  m.presenter().ScreenChanged(m);
}

void WriteChar(char c) { Write(std::string_view(&c, 1)); }

void WriteLn(std::string_view cp437) {
  Write(cp437);
  Write("\r\n");
}

void WriteUtf8(std::string_view utf8) { Write(Cp437(utf8)); }

void CursorVisible(bool on) { T().cursor_visible = on; }

std::uint8_t CellChar(int col, int row) { return T().cell[row - 1][col - 1].ch; }
std::uint8_t CellAttr(int col, int row) { return T().cell[row - 1][col - 1].attr; }

}  // namespace kx
