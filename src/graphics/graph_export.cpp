/*
 * Turns the graph held in the shared curve store into CSV text, an SVG picture or a bitmap of the
 * screen, and writes the results to a file or standard output. The CSV takes the physical values
 * XE and YE; the SVG places the world units XEI and YEI through Sx and Sy and tests points against
 * the axes. Both walk curves 1 to Held() and rows 3 to Points(c) + 2, so the store must be filled
 * first. The bitmap comes from running a real menu under a temporary presenter that copies the
 * screen and then types Enter.
 */
#include "graphics/graph_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "experiment/exper.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/graduation.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "titration/number_text.h"
#include "platform/machine.h"
#include "printing/plotter.h"
#include "platform/keyboard.h"

namespace kx {
namespace {


// The screen's layout: the world frame of every graph on the 640 x 480
// screen, as DEFINEWORLD(-2000, -3000, 22000, 22000) maps it.
constexpr double kMaxX = 639, kMaxY = 479;
// World 0 falls at pixel 53.25 and world 20000 at 585.75, which leaves margins for labels and
// titles.
double Sx(double x) { return kMaxX * (x + 2000) / 24000; }
// Pixels count downwards, so y is flipped: world 20000 gives 38.32 and world 0 gives 421.52.
double Sy(double y) { return kMaxY * (22000 - y) / 25000; }
// The column right of the screen's picture that holds the curve samples.
constexpr double kNamesLeft = 648, kSvgWidth = 780;
// Tick loops stop there whatever the range (as the graduation does).

// Coordinates of the picture, to a tenth of a pixel.
std::string P(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string NoBlanks(std::string s) {
  std::erase(s, ' ');
  return s;
}

std::string Utf8(std::string_view cp437) { return ToUtf8(cp437); }

std::string Xml(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Clamped because the result bounds every loop over the curve columns.
int Held() { return std::clamp<int>(EXNCOURBE, 0, 20); }
// Row 2 of YEI holds the point count. The points start at row 3, so 248 of them end at row 250.
int Points(int c) { return std::clamp<int>(YEI[2][c], 0, 248); }

std::string XLabel(int c) {
  std::string s = NoBlanks(AxisName(XEI[2][c]));
  return s.empty() ? "x" : s;
}

// The curve's own label comes first, then its quantity. Codes from 20 up mean the right-hand axis,
// and the remainder drops that mark: 23 and 3 name the same quantity.
std::string YLabel(int c) {
  std::string s = CurveLabel(c);
  if (s.empty()) s = NoBlanks(AxisName(TYPECOURBE[c] % 20));
  return s.empty() ? "y" : s;
}

const char* Origin(int c) {
  switch (XEI[1][c]) {
    case 0: return "simulée";
    case 1: return "points mesurés";
    case 2: return "fonction";
    default: return "autre";
  }
}


// --- SVG ---------------------------------------------------------------------

// A screen colour on paper: white ink turns black, bright colours their
// dark counterpart, so that the drawing reads on a white page.
std::string Ink(int k) {
  // The mask keeps the index within the 16 screen colours.
  int idx = COULEUR[k] & 0x0F;
  if (COULEUR[1] == 0 && COULEUR[2] == 0) idx = (k == 1 ? 15 : k == 2 ? 14 : k == 3 ? 10 : 11);  // no configuration
  // The fallback colours 15, 14, 10 and 11 thus come out as 0, 6, 2 and 3. Index 8 and those below
  // 7 stay as they are.
  if (idx == 15) idx = 0;
  else if (idx == 7) idx = 8;
  else if (idx > 8) idx -= 8;
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(PaletteColour(idx)));
  return buf;
}

// Line style s of the screen: solid, one on one off, two on two off, three
// on one off, in pixels twice the screen's so that the pattern shows.
const char* Dashes(int s) {
  // The empty string for a solid line is what GraphSvg tests to leave the dash attribute out.
  switch (s) {
    case 1: return "2 2";
    case 2: return "4 4";
    case 3: return "6 2";
    default: return "";
  }
}

// Styles 0 to 3 take the colours COULEUR[1] to COULEUR[4].
int StyleColour(int s) { return s == 0 ? 1 : s + 1; }

struct Svg {
  std::string body;
  // Text must already be UTF-8. It is escaped here, while cls goes in as it stands. Vertical text
  // turns about its own anchor point, so x and y mean the same in both directions.
  void Text(double x, double y, const std::string& utf8, bool vertical, const char* cls) {
    body += "<text class=\"" + std::string(cls) + "\" x=\"" + P(x) + "\" y=\"" + P(y) + "\"";
    if (vertical) body += " transform=\"rotate(-90 " + P(x) + " " + P(y) + ")\"";
    body += ">" + Xml(utf8) + "</text>\n";
  }
};

// One axis by the program's rule: ticks, grid dots, labels, then the title.
void Axis(Svg& svg, int axis, double lo, double hi) {
  const double range = hi - lo;
  // Written as a negation so that a NaN range is refused too. Returning here leaves no group at
  // all for an axis without a range.
  if (!(range > 0) || !std::isfinite(range)) return;
  const double f = 20000 / range;
  // A tiny range can overflow the scale: 20000 / 1e-305 is infinite.
  if (!std::isfinite(f)) return;
  double step;
  integer per, fm;
  GraduationStep(range, step, per, fm);
  // k is the tick's index, k * step its physical value and s its place in world units from the
  // start of the axis. Over a range of 10, f is 2000, so a step of 0.5 would put ticks 1000 units
  // apart.
  double k = FirstTick(lo, step);
  double s = (k * step - lo) * f;
  std::string ticks, dots;
  auto line = [&](double x1, double y1, double x2, double y2) {
    ticks += "M" + P(Sx(x1)) + " " + P(Sy(y1)) + "L" + P(Sx(x2)) + " " + P(Sy(y2));
  };
  // A filled square of 0.8 pixel centred on the point; all dots share one path instead of an
  // element each.
  auto dot = [&](double x, double y) { dots += "M" + P(Sx(x) - 0.4) + " " + P(Sy(y) - 0.4) + "h0.8v0.8h-0.8z"; };
  // Labels are gathered apart because they go into the group after the tick and dot paths.
  Svg texts;
  // The count limit ends the loop even if s hardly advances.
  for (int n = 0; s < kGraduationEdge && n < kMaxTicks; ++n) {
    switch (axis) {
      case 1:
        line(s, 0, s, 300);
        line(s, 19700, s, 20000);
        // 400 units in y are about 7.7 pixels and 300 in x about 8, so the dots are spaced nearly
        // alike both ways. The right-hand axis adds none.
        for (int y = 400; y <= 19900; y += 400) dot(s, y);
        break;
      case 2:
        line(0, s, 150, s);
        for (int x = 300; x <= 19900; x += 300) dot(x, s);
        break;
      default:
        line(19850, s, 20000, s);
        break;
    }
    // Only each per-th tick gets a longer mark and a label. Negative indices work as well, since a
    // remainder of -0 equals 0.
    if (std::fmod(k, per) == 0) {
      const std::string label = TickLabel(k, per, fm);
      switch (axis) {
        case 1:
          line(s, 300, s, 500);
          texts.Text(Sx(s), Sy(-500), label, false, "etiquette");
          break;
        case 2:
          line(150, s, 250, s);
          texts.Text(Sx(-600), Sy(s), label, false, "etiquette");
          break;
        default:
          line(19750, s, 19850, s);
          texts.Text(Sx(20500), Sy(s), label, false, "etiquette");
          break;
      }
    }
    // s and k must advance together, as the label is computed from k and the position from s.
    s += step * f;
    k += 1;
  }
  static const char* const ids[4] = {"", "abscisse", "ordonnee-gauche", "ordonnee-droite"};
  svg.body += "<g id=\"" + std::string(ids[axis]) + "\">\n";
  svg.body += "<path class=\"graduation\" d=\"" + ticks + "\"/>\n";
  if (!dots.empty()) svg.body += "<path class=\"grille\" d=\"" + dots + "\"/>\n";
  svg.body += texts.body;
  std::string title = MultiplierText(fm);
  std::string name;
  switch (axis) {
    case 1: name = AxisName(CHCOURBE[3]); break;
    case 2: name = AxisName(TYPECOURBE[1]); break;
    default: name = SecondAxisName(); break;
  }
  title = Trimmed(title + " " + name);
  if (axis == 1) svg.Text(Sx(10000), Sy(-1200), Utf8(title), false, "titre");
  if (axis == 2) svg.Text(Sx(-1200), Sy(10000), Utf8(title), true, "titre");
  if (axis == 3) svg.Text(Sx(21000), Sy(10000), Utf8(title), true, "titre");
  svg.body += "</g>\n";
}

// A cross as the program marks measured points when they are entered and
// when a saved graph is loaded (11 x 7 pixels).
void CrossMarker(std::string& defs, int colour) {
  // The reference point 6.5, 4.5 is where the two strokes cross, so the cross sits centred on its
  // vertex.
  defs += "<marker id=\"croix-" + std::to_string(colour) +
          "\" markerUnits=\"userSpaceOnUse\" markerWidth=\"13\" markerHeight=\"9\" refX=\"6.5\" refY=\"4.5\" "
          "overflow=\"visible\"><path d=\"M1 4.5H12M6.5 1V8\" stroke=\"" +
          Ink(colour) + "\" stroke-width=\"1\" fill=\"none\"/></marker>\n";
}

}  // namespace

std::string GraphCsv(std::string_view source_utf8, CsvForm form) {
  // The Excel form changes three things together: semicolons between fields, decimal commas, and a
  // byte order mark in front.
  const bool excel = form == CsvForm::Excel;
  const char sep = excel ? ';' : ',';
  auto field = [&](std::string_view text) {
    // Text is quoted only if it holds the separator, a quote or a line break; inner quotes are
    // doubled.
    if (text.find_first_of(std::string(1, sep) + "\"\n\r") == std::string_view::npos) return std::string(text);
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  auto number = [&](double v) {
    // A decimal comma needs no quoting because the separator is then a semicolon: 1.5 becomes 1,5.
    std::string t = G10(v);
    if (excel) std::replace(t.begin(), t.end(), '.', ',');
    return t;
  };
  // The UTF-8 byte order mark lets Excel recognise the encoding, without which accented letters
  // would be misread.
  std::string out = excel ? "\xEF\xBB\xBF" : "";
  // A comment line is one field, always quoted, so that a spreadsheet keeps
  // it in one cell whatever commas or semicolons its text holds.
  auto comment = [&](const std::string& text) {
    std::string q = "\"# ";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += q + "\"\n";
  };
  comment("Kemitrax : " + std::string(source_utf8));
  comment("Légende : " + Utf8(LEGENDE.view()));
  auto axis = [&](const char* what, const std::string& name, double lo, double hi, bool used) {
    comment(std::string(what) + " : " +
            (used ? Utf8(Compact(name)) + ", de " + number(lo) + " à " + number(hi) : std::string("aucune")));
  };
  axis("Abscisse", AxisName(CHCOURBE[3]), XMIN, XMAX, true);
  axis("Ordonnée de gauche", AxisName(TYPECOURBE[1]), YMIN1, YMAX1, YMAX1 - YMIN1 > 0);
  axis("Ordonnée de droite", SecondAxisName(), YMIN2, YMAX2, YMAX2 - YMIN2 > 0);
  std::string header;
  int rows = 0;
  for (int c = 1; c <= Held(); ++c) {
    comment("Courbe " + std::to_string(c) + " : " + Utf8(YLabel(c)) + ", " +
            (TYPECOURBE[c] >= 20 ? "ordonnée de droite" : "ordonnée de gauche") + ", " + std::to_string(Points(c)) +
            " points, " + Origin(c));
    // The curve number keeps column names distinct when several curves show the same quantity.
    const std::string n = std::to_string(c) + ":";
    if (!header.empty()) header += sep;
    header += field(Utf8(n + XLabel(c))) + sep + field(Utf8(n + YLabel(c)));
    rows = std::max(rows, Points(c));
  }
  out += header + "\n";
  for (int k = 1; k <= rows; ++k) {
    std::string line;
    for (int c = 1; c <= Held(); ++c) {
      if (c > 1) line += sep;
      if (k <= Points(c)) line += number(XE[k + 2][c]) + sep + number(YE[k + 2][c]);
      else line += sep;
    }
    out += line + "\n";
  }
  return out;
}

bool WriteOutputText(const std::string& path, std::string_view text) {
  // The flush makes a failed write to standard output show in the result instead of staying in the
  // buffer.
  if (path == "-") return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  return ReplaceHostFile(path, text) == Written::Done;
}

bool WriteOutputPng(const std::string& path, const RgbImage& image) {
  // The PNG is written to the temporary path given to the callback, not to path itself.
  return ReplaceHostFileBy(path, [&](const std::string& temp) { return WritePng(temp, image); }) == Written::Done;
}

std::string GraphSvg() {
  Svg svg;
  std::string defs;
  bool marker_made = false;
  // Frame.
  svg.body += "<rect id=\"cadre\" x=\"" + P(Sx(0)) + "\" y=\"" + P(Sy(20000)) + "\" width=\"" + P(Sx(20000) - Sx(0)) +
              "\" height=\"" + P(Sy(0) - Sy(20000)) + "\" fill=\"none\" stroke=\"" + Ink(2) + "\"/>\n";
  Axis(svg, 1, XMIN, XMAX);
  Axis(svg, 2, YMIN1, YMAX1);
  Axis(svg, 3, YMIN2, YMAX2);

  std::string curves, names;
  for (int c = 1; c <= Held(); ++c) {
    const int n = Points(c);
    // Marks, styles and joins as the screen draws a loaded graph.
    const bool marks = XEI[1][c] == 1, function = XEI[1][c] == 2, simulated = XEI[1][c] == 0;
    // Functions count styles from c, other curves from c - 1: curve 1 is dashed "2 2" as a
    // function but solid when simulated.
    const int style = function ? c % 4 : (c - 1) % 4;
    std::string d;
    auto at = [](double x, double y) { return P(Sx(x)) + " " + P(Sy(y)); };
    for (int j = 3; j <= n + 2; ++j) {
      // As on the screen: points beyond the axes left out, segments cut at the frame.
      const bool in = PointInAxes(c, j);
      // The vertices form one path so that the start, mid and end markers reach them all; its
      // stroke is none, so no line shows between the crosses.
      if (marks) {
        // Measured points: the path only carries the crosses at its vertices.
        if (in) d += (d.empty() ? "M" : "L") + at(XEI[j][c], YEI[j][c]);
        continue;
      }
      // Row 3 has nothing before it to join. Simulated curves join throughout, a function breaks
      // after an ordinate of exactly 0, and the remaining kinds break on both sides of one.
      const bool joined =
          j > 3 && (simulated || (YE[j - 1][c] != 0 && (function || YE[j][c] != 0)));
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      // With both ends inside, the path already stands at row j - 1 and needs only the new vertex.
      // Otherwise both world points must be found before the cut, which moves them to the frame,
      // and the piece starts its own subpath. A joined segment wholly outside adds nothing.
      if (joined && in && PointInAxes(c, j - 1))
        d += "L" + at(XEI[j][c], YEI[j][c]);
      else if (joined && CurveWorldPoint(c, j - 1, x1, y1) && CurveWorldPoint(c, j, x2, y2) &&
               ClipToPlotSquare(x1, y1, x2, y2))
        d += "M" + at(x1, y1) + "L" + at(x2, y2);
      else if (!joined && in)
        d += "M" + at(XEI[j][c], YEI[j][c]);
    }
    const std::string label = Utf8(YLabel(c));
    const std::string id = std::to_string(c);
    // Names are 14 pixels apart, from 44.32 for curve 1 to 310.32 for curve 20, so they stay
    // within the picture's height.
    const double ny = Sy(20000) + 6 + 14.0 * (c - 1);
    // The count is the stored one, including points left out for lying beyond the axes.
    std::string attrs = " data-points=\"" + std::to_string(n) + "\" data-nom=\"" + Xml(label) + "\"";
    if (marks) {
      // One definition serves all measured curves. Its colour number must match the croix-2
      // references below.
      if (!marker_made) CrossMarker(defs, 2), marker_made = true;
      curves += "<path id=\"courbe-" + id + "\" class=\"points\"" + attrs + " fill=\"none\" stroke=\"none\"" +
                " marker-start=\"url(#croix-2)\" marker-mid=\"url(#croix-2)\" marker-end=\"url(#croix-2)\" d=\"" +
                d + "\"/>\n";
      // The sample cross is centred at 663, the middle of the 30-pixel line that other curves
      // show.
      names += "<path class=\"echantillon\" fill=\"none\" stroke=\"" + Ink(2) + "\" d=\"M" + P(kNamesLeft + 9.5) +
               " " + P(ny) + "h11m-5.5 -3.5v7\"/>\n";
    } else {
      std::string stroke = " fill=\"none\" stroke=\"" + Ink(StyleColour(style)) + "\"";
      if (*Dashes(style)) stroke += " stroke-dasharray=\"" + std::string(Dashes(style)) + "\"";
      curves += "<path id=\"courbe-" + id + "\" class=\"courbe\"" + attrs + stroke + " d=\"" + d + "\"/>\n";
      names += "<path class=\"echantillon\"" + stroke + " d=\"M" + P(kNamesLeft) + " " + P(ny) + "H" +
               P(kNamesLeft + 30) + "\"/>\n";
    }
    names += "<text class=\"nom\" x=\"" + P(kNamesLeft + 36) + "\" y=\"" + P(ny) + "\">" + Xml(label) + "</text>\n";
  }

  // The legend line where the message bar shows it, on two lines when long.
  std::string legend;
  // CP437 has one byte per character, so size() counts characters and the cut below cannot split a
  // letter. Conversion to UTF-8 must therefore come after it. 80 characters stay on one line; 81
  // give 79 and 2.
  const std::string leg = LEGENDE.str();
  if (leg.size() <= 80) {
    legend = "<text id=\"legende\" class=\"legende\" x=\"" + P(kMaxX / 2) + "\" y=\"" + P(kMaxY - 6) + "\">" +
             Xml(Utf8(leg)) + "</text>\n";
  } else {
    legend = "<text id=\"legende\" class=\"legende\" x=\"" + P(kMaxX / 2) + "\" y=\"" + P(kMaxY - 14) + "\">" +
             Xml(Utf8(leg.substr(0, 79))) + "<tspan x=\"" + P(kMaxX / 2) + "\" dy=\"9\">" +
             Xml(Utf8(leg.substr(79))) + "</tspan></text>\n";
  }

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + P(kSvgWidth) + "\" height=\"480\"" +
         " viewBox=\"0 0 " + P(kSvgWidth) + " 480\">\n";
  out += "<style>text{font-family:monospace;font-size:9px;fill:" + Ink(1) +
         ";text-anchor:middle;dominant-baseline:central}"
         ".nom{text-anchor:start}.graduation{fill:none;stroke:" +
         Ink(1) + ";stroke-width:1}.grille{fill:" + Ink(1) + ";stroke:none}</style>\n";
  if (!defs.empty()) out += "<defs>\n" + defs + "</defs>\n";
  // SVG paints in document order: the background must come first, and the curves land over the
  // grid.
  out += "<rect id=\"fond\" x=\"0\" y=\"0\" width=\"" + P(kSvgWidth) + "\" height=\"480\" fill=\"#FFFFFF\"/>\n";
  out += svg.body;
  out += "<g id=\"courbes\">\n" + curves + "</g>\n";
  out += "<g id=\"noms\">\n" + names + "</g>\n";
  out += legend;
  out += "</svg>\n";
  return out;
}

namespace {

// Takes the screen at the first key wait and leaves the menu with Enter on
// its first option.
class ScreenTaker final : public Presenter {
 public:
  explicit ScreenTaker(RgbImage& image) : image_(image) {}
  // The copy is made before Enter is queued, so it shows the menu still waiting; later waits leave
  // it untouched. Four waits are answered, and the fifth halts the program.
  void WaitForKey(Machine& m) override {
    if (!taken_) image_ = RenderScreen(m);
    taken_ = true;
    if (++waits_ > 4) Halt(1);  // a menu that does not leave on Enter
    m.keys.push_back(key::CR);
  }
  void PollInput(Machine&) override {}
  std::uint64_t NowMs() override { return now_ms_; }
  // The clock moves only here, so the menu's delays pass without real waiting.
  void Delay(std::uint32_t ms) override { now_ms_ += ms; }
  void Sound(unsigned) override {}
  void NoSound() override {}
  void Bell() override {}
  bool taken() const { return taken_; }

 private:
  RgbImage& image_;
  bool taken_ = false;
  int waits_ = 0;
  std::uint64_t now_ms_ = 0;
};

}  // namespace

bool TakeMenuScreen(void (*menu)(), RgbImage& image) {
  Machine& m = M();
  Presenter* before = m.installed;
  ScreenTaker taker(image);
  m.SetPresenter(&taker);
  menu();
  // The taker is a local object, so the former presenter must be back before this function
  // returns.
  m.SetPresenter(before);
  // The graphics state is read after the menu has ended, so a menu that leaves graphics gives
  // false even when a picture was taken.
  return taker.taken() && m.fb.active;
}

RgbImage ScaledImage(const RgbImage& image, int n) {
  if (n <= 1) return image;
  RgbImage out;
  out.width = image.width * n;
  out.height = image.height * n;
  // Widened before multiplying, so the pixel count is not computed in int.
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  // Integer division finds the source pixel: with n = 3, columns 0 to 2 read column 0 and 3 to 5
  // read column 1.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          image.pixels[static_cast<std::size_t>(y / n) * image.width + x / n];
  return out;
}

}  // namespace kx
