// HPGL to SVG. The paper is an A4 sheet in landscape, 297 x 210 mm, drawn
// whole in plotter units of 0.025 mm. The scaling points P1 and P2 start at
// the sheet's hard-clip limits (603, 521) and (10603, 7721), 250 x 180 mm,
// and IP moves them; the plot routine's scaling then makes its plot square of
// 20000 user units 20 x 15 cm, as on the real plotter.
#include "platform/hpgl_plotter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"

namespace kx {
namespace {

// 297 mm / 0.025 mm = 11880 and 210 mm / 0.025 mm = 8400. Run uses both as the viewBox, so one SVG
// unit is one plotter unit.
constexpr double kSheetWidth = 11880;  // plotter units of an A4 sheet in landscape
constexpr double kSheetHeight = 8400;
constexpr double kUnitsPerCm = 400;
// The scaling points after IN: the hard-clip limits of the A4 sheet.
constexpr double kP1x = 603, kP1y = 521, kP2x = 10603, kP2y = 7721;

// Pens beyond 8 reuse the colours: pen 9 draws like pen 1. The pen must be at least 1, since 0
// would index before the table; the drawing methods test pen_ first.
const char* PenColour(int pen) {
  static const char* const colours[] = {"#000000", "#d00000", "#008000", "#0000d0",
                                        "#c000c0", "#008080", "#e07000", "#804000"};
  return colours[(pen - 1) % 8];
}

// Dash patterns in percent of the pattern length: dash, gap, dash, gap...
std::vector<double> Pattern(int type) {
  // Each list adds up to 100. Any other type, -1 included, gives an empty list, which Stroke draws
  // as a solid line.
  switch (type) {
    case 1: return {0.5, 99.5};
    case 2: return {50, 50};
    case 3: return {70, 30};
    case 4: return {80, 10, 0.5, 9.5};
    case 5: return {70, 10, 10, 10};
    case 6: return {50, 10, 10, 10, 10, 10};
    default: return {};
  }
}

std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Escaping byte by byte after the conversion works because bytes of multi-byte UTF-8 characters
// are all 0x80 or above. Quotes stay as they are, so use the result as element text, not inside an
// attribute.
std::string Escape(std::string_view cp437) {
  std::string utf8 = ToUtf8(cp437), out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Interpreter state for one drawing. Points enter run_ already converted to SVG units, but pen,
// dash pattern and dash length are read only when Flush writes the run. A command that changes one
// of these must therefore call Flush first, or lines already drawn would take the new style.
class Plotter {
 public:
  HpglDrawing Run(std::string_view s);

 private:
  void Reset();
  // User units to SVG coordinates: plotter units from the sheet's corner, y downwards.
  double Sx(double ux) const { return scaled_ ? p1x_ + (ux - sx1_) / (sx2_ - sx1_) * (p2x_ - p1x_) : ux; }
  // After SC0,100,0,100 with the default P1 and P2, user y 50 is 521 + 0.5 * 7200 = 4121 plotter
  // units, which becomes 8400 - 4121 = 4279 from the top.
  double Sy(double uy) const {
    return kSheetHeight - (scaled_ ? p1y_ + (uy - sy1_) / (sy2_ - sy1_) * (p2y_ - p1y_) : uy);
  }
  double SpanX() const { return p2x_ - p1x_; }
  double SpanY() const { return p2y_ - p1y_; }
  void MoveTo(double x, double y);
  void Flush();
  void Line(double x1, double y1, double x2, double y2);  // in SVG units, solid
  void Symbol(double x, double y);
  void Label(std::string_view text);
  std::string Stroke() const;

  std::string body_;
  HpglDrawing out_;
  bool scaled_ = false;
  double sx1_ = 0, sx2_ = 1, sy1_ = 0, sy2_ = 1;
  double p1x_ = kP1x, p1y_ = kP1y, p2x_ = kP2x, p2y_ = kP2y;
  double x_ = 0, y_ = 0;  // pen position, user units
  bool down_ = false;
  int pen_ = 0;
  int line_type_ = -1;  // -1 solid
  double pattern_len_ = 4;  // percent of the diagonal
  double char_w_ = 0.187, char_h_ = 0.269;  // cm
  double tick_p_ = 0.5, tick_n_ = 0.5;      // percent
  // 0 means none; otherwise MoveTo stamps it at each point reached, pen up or down.
  char symbol_ = 0;
  std::vector<std::pair<double, double>> run_;  // current pen-down run, SVG units
};

// Flushes first so the open run keeps its old pen and pattern. What is already in body_ and the
// counters stay: IN does not change the sheet.
void Plotter::Reset() {
  Flush();
  scaled_ = false;
  p1x_ = kP1x, p1y_ = kP1y, p2x_ = kP2x, p2y_ = kP2y;
  x_ = y_ = 0;
  down_ = false;
  pen_ = 0;
  line_type_ = -1;
  pattern_len_ = 4;
  char_w_ = 0.187;
  char_h_ = 0.269;
  tick_p_ = tick_n_ = 0.5;
  symbol_ = 0;
}

std::string Plotter::Stroke() const {
  std::string s = "fill=\"none\" stroke=\"" + std::string(PenColour(pen_)) +
                  "\" stroke-width=\"12\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
  std::vector<double> pat = Pattern(line_type_);
  if (!pat.empty()) {
    // By default 4 % of the P1-P2 diagonal, 12322.3 units, is 492.9, so line type 2 gives the
    // dashes 246.4,246.4.
    double len = pattern_len_ / 100 * std::hypot(SpanX(), SpanY());
    s += " stroke-dasharray=\"";
    for (std::size_t i = 0; i < pat.size(); ++i) s += (i ? "," : "") + Num(pat[i] / 100 * len);
    s += "\"";
  }
  return s;
}

// A run drawn without a pen is dropped and not counted, but cleared all the same.
void Plotter::Flush() {
  if (run_.size() >= 2 && pen_ > 0) {
    body_ += "<polyline " + Stroke() + " points=\"";
    for (std::size_t i = 0; i < run_.size(); ++i)
      body_ += (i ? " " : "") + Num(run_[i].first) + "," + Num(run_[i].second);
    body_ += "\"/>\n";
    ++out_.strokes;
  }
  run_.clear();
}

void Plotter::Line(double x1, double y1, double x2, double y2) {
  if (pen_ <= 0) return;
  body_ += "<line fill=\"none\" stroke=\"" + std::string(PenColour(pen_)) + "\" stroke-width=\"12\" x1=\"" +
           Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" + Num(y2) + "\"/>\n";
}

void Plotter::MoveTo(double x, double y) {
  if (down_) {
    // A run starts from the current position, so a line interrupted by a Flush with the pen still
    // down joins up with its earlier part.
    if (run_.empty()) run_.push_back({Sx(x_), Sy(y_)});
    run_.push_back({Sx(x), Sy(y)});
  } else {
    Flush();
  }
  x_ = x;
  y_ = y;
  if (symbol_) Symbol(Sx(x), Sy(y));
}

void Plotter::Symbol(double x, double y) {
  if (pen_ <= 0) return;
  double h = char_h_ * kUnitsPerCm;
  char c[2] = {symbol_, 0};
  body_ += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-family=\"monospace\" font-size=\"" +
           Num(h / 0.7) + "\" text-anchor=\"middle\" dominant-baseline=\"central\" fill=\"" +
           PenColour(pen_) + "\">" + Escape(c) + "</text>\n";
}

// Counted and advanced even when the text is empty or no pen is held. Widths use the CP437 byte
// count, one byte per character; the UTF-8 length would be too large for accented letters.
void Plotter::Label(std::string_view text) {
  Flush();
  ++out_.labels;
  if (pen_ > 0 && !text.empty()) {
    double h = char_h_ * kUnitsPerCm;
    body_ += "<text x=\"" + Num(Sx(x_)) + "\" y=\"" + Num(Sy(y_)) +
             "\" xml:space=\"preserve\" font-family=\"monospace\" font-size=\"" + Num(h / 0.7) +
             "\" textLength=\"" + Num(1.5 * char_w_ * kUnitsPerCm * static_cast<double>(text.size())) +
             "\" fill=\"" + PenColour(pen_) + "\">" + Escape(text) + "</text>\n";
  }
  // The pen ends after the last character cell, as on the plotter.
  double advance = 1.5 * char_w_ * kUnitsPerCm * static_cast<double>(text.size());
  // The advance is in plotter units but x_ in user units. Five default characters are 5 * 112.2 =
  // 561 units; with SC0,100,0,100 that adds 5.61.
  x_ += scaled_ && SpanX() != 0 ? advance / SpanX() * (sx2_ - sx1_) : advance;
}

std::vector<double> Numbers(std::string_view p) {
  std::vector<double> v;
  std::string s(p);
  // strtod needs a terminated string, hence the copy. Separators are optional where a sign starts
  // the next number: 10-5 gives 10 and -5.
  const char* c = s.c_str();
  while (*c) {
    if (*c == ',' || std::isspace(static_cast<unsigned char>(*c))) {
      ++c;
      continue;
    }
    char* end = nullptr;
    double d = std::strtod(c, &end);
    if (end == c) {
      ++c;  // stray character: skipped
      continue;
    }
    if (std::isfinite(d)) v.push_back(d);
    c = end;
  }
  return v;
}

HpglDrawing Plotter::Run(std::string_view s) {
  std::size_t i = 0;
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  while (i < s.size()) {
    if (!letter(s[i]) || i + 1 >= s.size() || !letter(s[i + 1])) {
      ++i;
      continue;
    }
    std::string cmd{static_cast<char>(std::toupper(static_cast<unsigned char>(s[i]))),
                    static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])))};
    i += 2;
    // Handled before the parameter scan, because label text may hold letters and semicolons.
    // Without an ETX the label takes the rest of the stream.
    if (cmd == "LB") {
      std::size_t end = s.find('\x03', i);
      if (end == std::string_view::npos) end = s.size();
      Label(s.substr(i, end - i));
      i = end + 1;
      continue;
    }
    if (cmd == "SM") {
      // The symbol may itself be a letter, so it is taken raw: SM+; sets a plus sign, SM; turns
      // symbols off.
      symbol_ = (i < s.size() && s[i] != ';') ? s[i++] : 0;
      while (i < s.size() && s[i] != ';') ++i;
      continue;
    }
    // Parameters end at a semicolon or at the next letter, so PU10,20PD30,40 splits correctly.
    std::size_t start = i;
    while (i < s.size() && s[i] != ';' && !letter(s[i])) ++i;
    std::vector<double> a = Numbers(s.substr(start, i - start));
    if (cmd == "IN") {
      Reset();
    } else if (cmd == "IP") {
      Flush();
      if (a.empty()) {
        p1x_ = kP1x, p1y_ = kP1y, p2x_ = kP2x, p2y_ = kP2y;
      } else if (a.size() == 2) {  // P1 moves, P2 keeps its place from it
        // P2 must be moved before P1 is overwritten, as the shift comes from the old P1. From the
        // defaults, IP1000,1000 puts P2 at (11000, 8200).
        p2x_ += a[0] - p1x_;
        p2y_ += a[1] - p1y_;
        p1x_ = a[0];
        p1y_ = a[1];
      } else if (a.size() >= 4 && a[0] != a[2] && a[1] != a[3]) {
        p1x_ = a[0], p1y_ = a[1], p2x_ = a[2], p2y_ = a[3];
      }
    } else if (cmd == "SC") {
      Flush();
      // The order is x, x, y, y, unlike IP. Equal limits would divide by zero in Sx and Sy, so
      // they turn scaling off instead.
      if (a.size() >= 4 && a[1] != a[0] && a[3] != a[2]) {
        scaled_ = true;
        sx1_ = a[0], sx2_ = a[1], sy1_ = a[2], sy2_ = a[3];
      } else {
        scaled_ = false;
      }
    } else if (cmd == "SP") {
      Flush();
      // Without a number no pen is held: moves still update the position but nothing is drawn.
      pen_ = a.empty() ? 0 : static_cast<int>(a[0]);
      if (pen_ < 0) pen_ = 0;
    } else if (cmd == "PU" || cmd == "PD" || cmd == "PA") {
      if (cmd == "PU") {
        down_ = false;
        Flush();
      } else if (cmd == "PD") {
        down_ = true;
      }
      // The pen state is set before the moves, so PD draws to its first point. A last number
      // without a partner is ignored.
      for (std::size_t k = 0; k + 1 < a.size(); k += 2) MoveTo(a[k], a[k + 1]);
    } else if (cmd == "LT") {
      Flush();
      if (a.empty()) {
        line_type_ = -1;
      } else {
        line_type_ = static_cast<int>(a[0]);
        if (a.size() >= 2 && a[1] > 0) pattern_len_ = a[1];
      }
    } else if (cmd == "SI") {
      if (a.size() >= 2) char_w_ = a[0], char_h_ = a[1];
      else char_w_ = 0.187, char_h_ = 0.269;
    } else if (cmd == "TL") {
      tick_p_ = a.size() >= 1 ? a[0] : 0.5;
      tick_n_ = a.size() >= 2 ? a[1] : 0.5;
    } else if (cmd == "XT") {
      Flush();
      // SVG y grows downwards, so the positive part of the tick is subtracted. The default 0.5 %
      // of 7200 makes 36 units each way.
      Line(Sx(x_), Sy(y_) + tick_n_ / 100 * SpanY(), Sx(x_), Sy(y_) - tick_p_ / 100 * SpanY());
    } else if (cmd == "YT") {
      Flush();
      Line(Sx(x_) - tick_n_ / 100 * SpanX(), Sy(y_), Sx(x_) + tick_p_ / 100 * SpanX(), Sy(y_));
    } else if (cmd == "VS") {
      // Pen speed: nothing to draw.
    } else {
      ++out_.ignored;
    }
  }
  // Writes the last run when the stream ends with the pen down.
  Flush();
  out_.svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"297mm\" height=\"210mm\" viewBox=\"0 0 " +
             Num(kSheetWidth) + " " + Num(kSheetHeight) + "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
             body_ + "</svg>\n";
  return out_;
}

}  // namespace

HpglDrawing HpglToSvg(std::string_view hpgl) {
  Plotter p;
  return p.Run(hpgl);
}

}  // namespace kx
