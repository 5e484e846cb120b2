#include "frame/textui.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frame/help.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kx {
namespace {


std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

void WriteAt(int x, int y, std::string_view s) {
  GotoXY(x, y);
  Write(s);
}

// Exact powers of ten: exp(k ln 10) lands just above 10^k in doubles, which
// would count 10 and 100 as one digit short and overflow their fields.
double Pow10(int k) { return std::pow(10.0, k); }

// y with d decimals, right-aligned in w characters (wider when needed).
std::string Fix(double y, int w, int d) {
  // KEPT: a negative number of decimals (tiny values in narrow fields) is
  // written with none rather than switching notation.
  d = std::max(d, 0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", std::max(w, 0), d, y);
  return buf;
}

bool IsIntChar(char c) { return c == '+' || c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

void INVERSE(bool reverse) {
  if (reverse) {
    TextColor(CHOICOUL[5]);
    TextBackground(CHOICOUL[1]);
  } else {
    TextColor(CHOICOUL[1]);
    TextBackground(CHOICOUL[5]);
  }
}

void SINVERSE() {
  TextColor(CHOICOUL[5]);
  TextBackground(CHOICOUL[4]);
}

void MES(std::string_view text) {
  GotoXY(1, 23);
  SINVERSE();
  Write(Blanks(78));
  int k = static_cast<int>(text.size()) / 2;
  GotoXY(39 - k, 23);
  Write(" ");
  Write(text);
  Write(" ");
  INVERSE(false);
}

char CAR() {
  char c = ReadKey();
  if (c == 0 && KeyPressed()) c = ReadKey();
  if (c == ';') AIDE();
  return c;
}

char CARNOTF1() {
  for (;;) {
    const KeyRead k = CARX();
    if (!k.Is(scan::F1) && !k.Is(scan::SHIFT_F1)) return k.code;
  }
}

KeyRead CARX() {
  KeyRead k;
  k.code = ReadKey();
  if (k.code == 0 && KeyPressed()) {
    k.code = ReadKey();
    k.extended = true;
  }
  if (k.Is(scan::F1) || k.Is(scan::SHIFT_F1)) AIDE();
  return k;
}

namespace {

// The columns an entry has written from its start, so that clearing the field
// also clears what a long entry or an echoed key ran over: the field shows
// only what is being typed.
class EntryField {
 public:
  EntryField() : x0_(WhereX()), y0_(WhereY()) {}
  int x0() const { return x0_; }
  int y0() const { return y0_; }
  // After an echo.
  void Note() {
    const int reach = WhereY() == y0_ ? WhereX() - x0_ : LineRoom();
    extent_ = std::max(extent_, reach);
  }
  // n blanks, or more to cover what was written; the cursor goes back.
  void Blank(int n) {
    GotoXY(x0_, y0_);
    Write(Blanks(std::min(std::max(n, extent_), LineRoom())));
    GotoXY(x0_, y0_);
    extent_ = 0;
  }

 private:
  int LineRoom() const { return M().text.win_x2 - M().text.win_x1 + 1 - x0_ + 1; }
  int x0_, y0_;
  int extent_ = 0;
};

}  // namespace

namespace {

// One number typed in place at the cursor: keys that cannot be part of the
// number ring the bell and are dropped, Backspace takes back the last one,
// and the value changes only when the whole text reads as a number; a text
// that does not is refused on the status line and typed again.
class TextNumberEntry {
 public:
  TextNumberEntry(std::size_t cap, bool (*allowed)(char)) : cap_(cap), allowed_(allowed) {}

  // True when accept() took the text; false when the entry ended without one.
  template <class Accept>
  bool Run(char first, Accept accept) {
    field_.Blank(5);
    if (allowed_(first)) Add(first);
    for (;;) {
      const char c = ReadKey();
      if (c == 0) {
        if (HelpInEntry()) continue;
        // A typed value ends at an extended key, whose scan code stays queued
        // for the caller; on an empty field it is ignored, except after a
        // refusal, where it leaves the entry (the caller's keys work again).
        if (!buf_.empty()) return Finish(accept, true);
        if (refused_) return false;
        if (KeyPressed()) ReadKey();
        continue;
      }
      if (c == key::CR) {
        if (buf_.empty()) return Done(false);
        if (Finish(accept, false)) return true;
        continue;
      }
      if (c == key::ESC) {
        field_.Blank(5);
        return Done(false);
      }
      if (c == key::BS) {
        if (!buf_.empty()) {
          buf_.pop_back();
          Redraw();
        }
        continue;
      }
      if (allowed_(c) && buf_.size() < cap_) {
        Add(c);
        continue;
      }
      Write("\a");
    }
  }

 private:
  void Add(char c) {
    // A point or comma first reads as a leading zero.
    if ((c == '.' || c == ',') && buf_.empty()) buf_ = "0";
    buf_.push_back(c);
    Redraw();
  }
  void Redraw() {
    field_.Blank(static_cast<int>(buf_.size()) + 1);
    Write(buf_);
    field_.Note();
  }
  // The text typed, taken or refused; `ending` when an extended key ends it.
  template <class Accept>
  bool Finish(Accept accept, bool ending) {
    const NumberRead r = accept(buf_);
    if (r == NumberRead::Ok) return Done(true);
    status_.Show(NumberRefusal(r));
    refused_ = true;
    // With the ending key queued the entry cannot go on: the value is kept
    // and the reason stays on the status line.
    if (ending) return false;
    buf_.clear();
    field_.Blank(5);
    return false;
  }
  bool Done(bool set) {
    status_.Clear();
    return set;
  }

  std::size_t cap_;
  bool (*allowed_)(char);
  EntryField field_;
  StatusNotice status_;
  std::string buf_;
  bool refused_ = false;
};

}  // namespace

bool IsRealKey(char c) { return IsIntChar(c) || c == '.' || c == ',' || c == 'E' || c == 'e'; }

NumberRead ReadRealText(std::string_view text, double& x) {
  if (text.empty()) return NumberRead::Empty;
  // Digits with one decimal separator, an exponent of digits: strtod alone
  // would also take "inf", hexadecimal and a trailing point after the exponent.
  std::string s;
  std::size_t i = 0, mantissa_digits = 0;
  bool point = false;
  if (text[i] == '+' || text[i] == '-') s += text[i++];
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      s += c;
      ++mantissa_digits;
    } else if ((c == '.' || c == ',') && !point) {
      s += '.';
      point = true;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return NumberRead::NotANumber;
  if (i < text.size()) {
    if (text[i] != 'E' && text[i] != 'e') return NumberRead::NotANumber;
    s += text[i++];
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) s += text[i++];
    if (i == text.size()) return NumberRead::NotANumber;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return NumberRead::NotANumber;
      s += text[i];
    }
  }
  errno = 0;
  const double v = std::strtod(s.c_str(), nullptr);
  // Beyond the doubles, or a non-zero value below them, is not what was typed.
  if (!std::isfinite(v) || errno == ERANGE) return NumberRead::OutOfRange;
  x = v;
  return NumberRead::Ok;
}

NumberRead ReadIntegerText(std::string_view text, integer& n) {
  if (text.empty()) return NumberRead::Empty;
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return NumberRead::NotANumber;
  long v = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return NumberRead::NotANumber;
    v = std::min(v * 10 + (text[k] - '0'), 100000L);
  }
  if (text[0] == '-') v = -v;
  if (v < -32768 || v > 32767) return NumberRead::OutOfRange;
  n = static_cast<integer>(v);
  return NumberRead::Ok;
}

std::string NumberRefusal(NumberRead r) {
  switch (r) {
    case NumberRead::NotANumber: return Cp437("Ce n'est pas un nombre : tapez par exemple 1,5 ou 2E-3");
    case NumberRead::OutOfRange: return Cp437("Nombre trop grand ou trop petit");
    default: return "";
  }
}

std::string ShortNumber(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

std::string RangeRefusal(double lo, double hi, bool strict) {
  return Cp437("Valeur refusée : de " + ShortNumber(lo) + " à " + ShortNumber(hi) +
               (strict ? ", bornes exclues" : ""));
}

void StatusNotice::Show(std::string_view text) {
  // The caller's cursor and colours stay: an entry goes on where it was.
  const int x = WhereX(), y = WhereY();
  const std::uint8_t attr = TextAttr();
  if (!shown_) {
    saved_.clear();
    for (int col = 1; col <= 80; ++col)
      saved_.push_back(static_cast<std::uint16_t>(CellChar(col, 23) | CellAttr(col, 23) << 8));
  }
  Write("\a");
  MES(text);
  SetTextAttr(attr);
  GotoXY(x, y);
  shown_ = true;
}

void StatusNotice::Clear() {
  if (!shown_) return;
  shown_ = false;
  const int x = WhereX(), y = WhereY();
  const std::uint8_t attr = TextAttr();
  // Full-screen window, as for MES.
  for (int col = 1; col <= 80; ++col) {
    const std::uint16_t cell = saved_[static_cast<std::size_t>(col - 1)];
    if ((CellChar(col, 23) | CellAttr(col, 23) << 8) == cell) continue;
    GotoXY(col, 23);
    SetTextAttr(static_cast<std::uint8_t>(cell >> 8));
    WriteChar(static_cast<char>(cell & 0xFF));
  }
  SetTextAttr(attr);
  GotoXY(x, y);
}

bool LIREN(integer& n, char first) {
  TextNumberEntry entry(6, IsIntChar);
  return entry.Run(first, [&](const std::string& text) { return ReadIntegerText(text, n); });
}

bool LIRER(double& x, char first) {
  if (first == key::ESC) return false;
  const int x0 = WhereX(), y0 = WhereY();
  TextNumberEntry entry(10, IsRealKey);
  const bool set = entry.Run(first, [&](const std::string& text) { return ReadRealText(text, x); });
  GotoXY(x0, y0);
  return set;
}

void CADRE(int x1, int y1, int x2, int y2, std::string_view title) {
  int w = x2 - x1;
  std::string top, bottom;
  for (int i = 0; i < w - 1; ++i) {
    top += '\xCD';     // ═
    bottom += '\xC4';  // ─
  }
  WriteAt(x1 + 1, y1, top);
  WriteAt(x1 + 1, y2, bottom);
  WriteAt(x1, y1, "\xD5");  // ╒
  WriteAt(x2, y1, "\xB8");  // ╕
  WriteAt(x2, y2, "\xD9");  // ┘
  WriteAt(x1, y2, "\xC0");  // └
  for (int i = 1; i <= y2 - y1 - 1; ++i) {
    WriteAt(x1, y1 + i, "\xB3");  // │
    WriteAt(x2, y1 + i, "\xB3");
  }
  int len = static_cast<int>(title.size());
  WriteAt(x1 + w / 2 - std::min(w, len) / 2, y1, title);
}

void BURETTE() {
  for (int y = 5; y <= 17; ++y) WriteAt(7, y, "\xBA");  // ║
  WriteAt(7, 18, "\xCE");                               // ╬
  CADRE(12, 4, 28, 2 * NRT + 6, "Burette");
}

void BECHER() {
  WriteAt(5, 19, "\xB3   \xB3");              // │   │
  WriteAt(5, 20, "\xC3\xC4\xC4\xC4\xB4");     // ├───┤
  WriteAt(5, 21, "\xC0\xC4\xC4\xC4\xD9");     // └───┘
  CADRE(12, 19 - 2 * (NCTD - NRT), 28, 21, "Becher");
}

std::string TRAITE(double x, int n) {
  // An infinite or undefined value has no digits: the field is filled with a
  // mark (the scaling loops below would never end on it).
  if (!std::isfinite(x)) return std::string(static_cast<std::size_t>(std::max(n, 1)), '*');
  if (x == 0) {
    std::string s = "0.0";
    while (static_cast<int>(s.size()) < n - 2) s += '0';
    return s;
  }
  if (std::fabs(x) < Pow10(5 - n)) {
    int e = 0;
    do {
      ++e;
      x = 10 * x;
    } while (!(std::fabs(x) > 1));
    std::string s;
    if (x < 0) {
      s = e < 10 ? Fix(x, n - 3, n - 6) : Fix(x, n - 4, n - 7);
    } else {
      s = e < 10 ? Fix(x, n - 2, n - 5) : Fix(x, n - 3, n - 6);
      // KEPT: the last character of a positive mantissa is dropped.
      if (!s.empty()) s.pop_back();
    }
    return s + "E-" + std::to_string(e);
  }
  if (std::fabs(x) > Pow10(n - 2)) {
    int e = 0;
    do {
      ++e;
      x = x / 10;
    } while (!(std::fabs(x) < 1));
    x = 10 * x;
    --e;
    std::string s = e < 10 ? Fix(x, n - 2, n - 5) : Fix(x, n - 3, n - 6);
    return s + "E" + std::to_string(e);
  }
  int e = 1;
  while (!(std::fabs(x) < Pow10(e))) ++e;
  return x < 0 ? Fix(x, n, n - e - 2) : Fix(x, n, n - e - 1);
}

void ECROPTION(int n, int i, int r, bool graphics, bool normal, std::string_view text) {
  if (n <= 0) return;
  if (graphics) {
    int h = TextHeight("M") + 5;
    int w = MAXX / n;
    SetColor(COULEUR[1]);
    Rectangle((i - 1) * w, r * h, i * w, (r + 1) * h);
    if (normal) {
      SetColor(COULEUR[1]);
      SetFillStyle(SOLID_FILL, COULEUR[5]);
    } else {
      SetColor(COULEUR[5]);
      SetFillStyle(SOLID_FILL, COULEUR[2]);
    }
    Bar((i - 1) * w + 1, r * h + 1, i * w - 1, (r + 1) * h - 1);
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    OutTextXY(static_cast<int>(std::trunc((i - 0.5) * w + 1)), static_cast<int>(std::trunc((2 * r + 1) * h / 2.0 + 2)),
              text);
    SetFillStyle(SOLID_FILL, 0);
    SetColor(COULEUR[1]);
    return;
  }
  INVERSE(!normal);
  int w = 80 / n;
  int o = (n == 6 || n == 7) ? 2 : 1;
  GotoXY((i - 1) * w + o, 1);
  Write(Blanks(w - 1));
  int k = RoundInt((w - 1 - static_cast<double>(text.size())) / 2);
  int c = (i - 1) * w + o - 1;
  GotoXY(c + 1 + k, 1);
  Write(text);
  INVERSE(false);
  std::string rule;
  for (int j = 0; j < w - 1; ++j) rule += '\xCD';  // ═
  if (c >= 1) {
    WriteAt(c, 1, "\xB3");      // │
    WriteAt(c, 2, "\xCF" + rule);  // ╧
  } else {
    // The first cell of a bar without a margin has no separator column.
    WriteAt(1, 2, rule);
  }
}

SavedTail::SavedTail(int x, int y) : first_((y - 1) * 80 + (x - 1)) {
  for (int i = first_; i < 80 * 25; ++i) {
    const int col = i % 80 + 1, row = i / 80 + 1;
    cells_.push_back(static_cast<std::uint16_t>(CellChar(col, row) | CellAttr(col, row) << 8));
  }
}

void SavedTail::Restore() const {
  const int x = WhereX(), y = WhereY();
  const std::uint8_t attr = TextAttr();
  for (std::size_t k = 0; k < cells_.size(); ++k) {
    const int i = first_ + static_cast<int>(k);
    // Writing the last cell of the screen would scroll it.
    if (i == 80 * 25 - 1) break;
    const int col = i % 80 + 1, row = i / 80 + 1;
    if ((CellChar(col, row) | CellAttr(col, row) << 8) == cells_[k]) continue;
    GotoXY(col, row);
    SetTextAttr(static_cast<std::uint8_t>(cells_[k] >> 8));
    WriteChar(static_cast<char>(cells_[k] & 0xFF));
  }
  SetTextAttr(attr);
  GotoXY(x, y);
}

}  // namespace kx
