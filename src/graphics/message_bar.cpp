// The message bar at the foot of the graphics screen and the two keyboard
// entries of the graphics screen: a line of text and a real number in a cell.
#include <cmath>
#include <string>

#include "frame/help.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace kx {

std::string FitMessageBar(std::string_view text) {
  if (text.size() <= kBarLineChars + 1) return std::string(text);
  std::size_t cut = text.rfind(' ', kBarLineChars);
  std::string_view first = text.substr(0, cut == std::string_view::npos || cut == 0 ? kBarLineChars : cut);
  std::string_view rest = text.substr(first.size());
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return std::string(first);
  std::string second(rest);
  if (second.size() > kBarLineChars) second = second.substr(0, kBarLineChars - 3) + "...";
  const std::size_t pad = kBarLineChars - first.size();
  return std::string(pad / 2, ' ') + std::string(first) + std::string(pad - pad / 2, ' ') + second;
}

void MESGR(std::string_view message) {
  if (message.size() >= 159) return;
  const std::string fitted = FitMessageBar(message);
  const std::string_view text = fitted;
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
  int th = TextHeight("M");
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, MAXY - 2 * th - 4, MAXX, MAXY);
  SetColor(COULEUR[1]);
  Rectangle(0, MAXY - 2 * th - 4, MAXX, MAXY);
  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  OutTextXY(MAXX / 2, MAXY - 2 * th - 2, prompt);

  TextLine line;
  line.x1 = 1;
  line.y1 = MAXY - th - 1;
  line.x2 = MAXX - 1;
  line.y2 = MAXY - 1;
  line.ink = COULEUR[5];
  line.paper = COULEUR[1];
  line.max_chars = 255;
  std::string typed;
  if (EditTextLine(line, typed)) text = typed;
}

void BarNotice::Show(std::string_view text) {
  if (!shown_) {
    const int th = TextHeight("M");
    top_ = MAXY - 2 * th - 4;
    GetImage(0, top_, MAXX, MAXY, under_);
    shown_ = true;
  }
  Write("\a");
  MESGR(text);
}

void BarNotice::Clear() {
  if (!shown_) return;
  PutImage(0, top_, under_, COPY_PUT);
  shown_ = false;
}

bool LIRERGR(integer n, integer i, integer r, std::string_view label, double& x, char first) {
  if (n <= 0) return false;
  int tw = TextWidth("M");
  int th = TextHeight("M");
  int label_x = tw + static_cast<int>(std::trunc(MAXX * (i - 1) / static_cast<double>(n)));
  int label_y = static_cast<int>(std::trunc((2 * r + 1) * (th + 5) / 2.0 + 2));
  std::string buffer;
  BarNotice notice;
  bool refused = false;

  auto draw_cell = [&] {
    ECROPTION(n, i, r, true, false, " ");
    SetTextJustify(LEFT_TEXT, CENTER_TEXT);
    SetColor(COULEUR[5]);
    OutTextXY(label_x, label_y, label);
    OutTextXY(label_x + TextWidth(label) + tw, label_y, buffer);
  };
  auto add = [&](char c) {
    // A point or comma first reads as a leading zero.
    if ((c == '.' || c == ',') && buffer.empty()) buffer = "0";
    buffer.push_back(c);
    draw_cell();
  };
  auto end = [&](bool set) {
    notice.Clear();
    buffer.clear();
    draw_cell();
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    SetColor(COULEUR[1]);
    return set;
  };
  // The text typed, taken or refused (and typed again).
  auto finish = [&] {
    const NumberRead result = ReadRealText(buffer, x);
    if (result == NumberRead::Ok) return true;
    notice.Show(NumberRefusal(result));
    refused = true;
    buffer.clear();
    draw_cell();
    return false;
  };

  draw_cell();
  if (IsRealKey(first)) add(first);
  for (;;) {
    CH = ReadKey();
    if (CH == 0) {
      if (HelpInEntry()) continue;
      // A typed value ends at an extended key, whose scan code stays queued
      // for the caller; on an empty cell it is ignored, except after a
      // refusal, where it leaves the entry so that the caller's keys work.
      if (!buffer.empty()) {
        if (finish()) return end(true);
        // The ending key is queued: the entry cannot go on, x is kept and
        // the reason stays on the bar.
        buffer.clear();
        draw_cell();
        SetTextJustify(CENTER_TEXT, CENTER_TEXT);
        SetColor(COULEUR[1]);
        return false;
      }
      if (refused) return end(false);
      if (KeyPressed()) CH = ReadKey();
      continue;
    }
    if (CH == key::CR) {
      if (buffer.empty()) return end(false);
      if (finish()) return end(true);
      continue;
    }
    if (CH == key::ESC) return end(false);
    if (CH == key::BS) {
      if (!buffer.empty()) {
        buffer.pop_back();
        draw_cell();
      }
      continue;
    }
    if (IsRealKey(CH) && buffer.size() < 10) {
      add(CH);
      continue;
    }
    Write("\a");
  }
}

}  // namespace kx
