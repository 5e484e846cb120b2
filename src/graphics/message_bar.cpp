// The message bar at the foot of the graphics screen and the two keyboard
// entries of the graphics screen: a line of text and a real number in a cell.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "frame/help.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/keyboard.h"

namespace kx {
namespace {


bool IsRealChar(char c) {
  return c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || (c >= '0' && c <= '9');
}

// The value of a typed number, 0 when the whole text is not one.
double RealValue(const std::string& buf) {
  if (buf.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(buf.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

void MESGR(std::string_view text) {
  if (text.size() >= 159) return;
  int th = TextHeight("M");
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, MAXY - 2 * th - 4, MAXX, MAXY);
  SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 1);
  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  bool one_line = text.size() <= 80;
  int b = one_line ? th + 4 : 2 * th + 4;
  SetFillStyle(SOLID_FILL, COULEUR[2]);
  Bar(0, MAXY - b, MAXX, MAXY);
  Rectangle(0, MAXY - b, MAXX, MAXY);
  SetColor(COULEUR[5]);
  if (one_line) {
    OutTextXY(MAXX / 2, MAXY - th - 2, text);
  } else {
    OutTextXY(MAXX / 2, MAXY - 2 * th - 2, text.substr(0, 79));
    OutTextXY(MAXX / 2, MAXY - th - 2, text.substr(79));
  }
  SetColor(COULEUR[1]);
}

void LITLEGENDE(std::string_view prompt, STRING& text) {
  text = "";
  std::string buffer;
  int th = TextHeight("M");
  int tw = TextWidth("M");
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, MAXY - 2 * th - 4, MAXX, MAXY);
  SetColor(COULEUR[1]);
  Rectangle(0, MAXY - 2 * th - 4, MAXX, MAXY);
  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  OutTextXY(MAXX / 2, MAXY - 2 * th - 2, prompt);

  // KEPT: the line starts 40 letters left of the centre, so on a screen of
  // 640 columns the first letter is centred just off the left edge.
  int x0 = MAXX / 2 - 40 * tw;
  int y0 = MAXY - th / 2;
  SetFillStyle(SOLID_FILL, COULEUR[1]);
  Bar(1, MAXY - th - 1, MAXX - 1, MAXY - 1);
  SetColor(COULEUR[5]);
  int x = x0;
  int y = y0;
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  do {
    // KEPT: keys are read raw, so an extended key's scan code (a letter for
    // most of them) is typed into the text.
    CH = ReadKey();
    auto c = static_cast<unsigned char>(CH);
    if (c >= 32 && c <= 122) {
      buffer.push_back(CH);
      OutTextXY(x, y, std::string_view(&CH, 1));
      x += tw;
    } else if (CH == key::BS) {
      // KEPT: on an empty buffer the insertion point still moves left.
      int old_x = x;
      x -= tw;
      SetFillStyle(SOLID_FILL, COULEUR[1]);
      Bar(x - 3, MAXY - th - 2, old_x, MAXY - 1);
      if (!buffer.empty()) buffer.pop_back();
    }
  } while (CH != key::CR && CH != key::ESC);
  if (CH == key::CR) text = buffer;
  SetColor(COULEUR[1]);
}

void LIRERGR(integer n, integer i, integer r, std::string_view label, double& x, char first) {
  int tw = TextWidth("M");
  int th = TextHeight("M");
  int label_x = tw + static_cast<int>(std::trunc(MAXX * (i - 1) / static_cast<double>(n)));
  int label_y = static_cast<int>(std::trunc((2 * r + 1) * (th + 5) / 2.0 + 2));
  int echo_x = 0;
  std::string buffer;

  auto draw_cell = [&] {
    ECROPTION(n, i, r, true, false, " ");
    SetTextJustify(LEFT_TEXT, CENTER_TEXT);
    SetColor(COULEUR[5]);
    OutTextXY(label_x, label_y, label);
    echo_x = label_x + TextWidth(label) + tw;
  };
  auto echo = [&](char c) {
    OutTextXY(echo_x, label_y, std::string_view(&c, 1));
    echo_x += tw;
  };
  auto add = [&](char c) {
    if (c == '.' && buffer.empty()) {
      buffer = "0";
      echo('0');
    }
    if (buffer.size() < 10) buffer.push_back(c);
    echo(c);
  };

  if (n <= 0) return;
  draw_cell();
  if (first == '.') {
    add('.');
  } else if (IsRealChar(first)) {
    add(first);
  }
  for (;;) {
    CH = ReadKey();
    if (CH == 0) {
      if (KeyPressed()) {
        CH = ReadKey();
        if (CH == ';' || CH == 'T') AIDE();
      }
      continue;
    }
    if (!IsRealChar(CH) && CH != key::CR) {
      // KEPT: a stray key, Escape included, zeroes the value at once but
      // neither ends the entry nor empties what was typed.
      x = 0;
      continue;
    }
    if (IsRealChar(CH)) add(CH);
    char last = CH;
    while (IsRealChar(last)) {
      CH = ReadKey();
      last = CH;
      if (last == 0 && HelpInEntry()) {
        last = '0';  // the entry goes on with what was typed
        continue;
      }
      if (IsRealChar(last)) add(last);
    }
    if (last == key::CR || last == 0) {
      x = RealValue(buffer);
      break;
    }
    draw_cell();
    if (last == key::ESC) break;
    buffer.clear();
  }
  draw_cell();
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  SetColor(COULEUR[1]);
}

}  // namespace kx
