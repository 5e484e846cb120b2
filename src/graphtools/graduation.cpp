// Axis graduation of the plot square.
#include "graphtools/graduation.h"

#include <cmath>
#include <cstdio>

#include "graphics/graphics.h"
#include "platform/bgi.h"

namespace kx {
namespace {

constexpr double kSide = 20000;  // the plot square, world units
constexpr integer kFrameId = 26;  // drawing identity of the frame lines
// Tolerance on the quotient origin / step, so that an origin lying on a
// multiple of the step is recognised despite the binary representation.
constexpr double kOnTick = 1e-9;
// A sound range gives at most about twenty ticks; this only stops a
// degenerate range (huge origin, tiny step) from drawing for ever.

enum Axis { kAbscissa = 1, kFirst = 2, kSecond = 3 };

void Solid(double x1, double y1, double x2, double y2) { DRAWLINE(x1, y1, x2, y2, kFrameId, 0); }

}  // namespace

void GraduationStep(double range, double& step, integer& per, integer& fm) {
  // A tenth, a half or a whole power of ten.
  double l = std::log10(range);
  int p = l >= 0 ? static_cast<int>(std::trunc(l)) : -static_cast<int>(std::trunc(-l)) - 1;
  double f = l - p;
  double unit = std::pow(10.0, p);
  if (f < 0.28) {
    step = unit / 10;
    per = 1;
    fm = static_cast<integer>(p - 1);
  } else if (f < 0.7) {
    step = unit / 2;
    per = 2;
    fm = static_cast<integer>(p);
  } else {
    step = unit;
    per = 1;
    fm = static_cast<integer>(p);
  }
}

double FirstTick(double origin, double step) {
  // Strictly after a non-negative origin, at or after a negative one.
  double q = origin / step;
  return origin >= 0 ? std::floor(q + kOnTick) + 1 : std::ceil(q - kOnTick);
}

std::string TickLabel(double k, int per, int fm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", RoundHalfEven(k / per));
  std::string s = buf;
  if (s == "-0") s = "0";
  if (fm == 1) s += '0';
  return s;
}

namespace {

// Graduates one axis of range origin..origin + range (range > 0).
void Graduate(Axis axis, double origin, double range, double factor) {
  double step;
  integer per, fm;
  GraduationStep(range, step, per, fm);
  PAG[axis] = step;
  PER[axis] = per;
  FM[axis] = fm;
  double k = FirstTick(origin, step);
  double s = (k * step - origin) * factor;
  double ds = step * factor;
  for (int n = 0; s < kGraduationEdge && n < kMaxTicks; ++n) {
    switch (axis) {
      case kAbscissa:
        Solid(s, 0, s, 300);
        Solid(s, 19700, s, kSide);
        for (int y = 400; y <= 19900; y += 400) DRAWPOINT(s, y);
        break;
      case kFirst:
        Solid(0, s, 150, s);
        for (int x = 300; x <= 19900; x += 300) DRAWPOINT(x, s);
        break;
      case kSecond:
        Solid(19850, s, kSide, s);
        break;
    }
    if (std::fmod(k, per) == 0) {
      std::string label = TickLabel(k, per, fm);
      switch (axis) {
        case kAbscissa:
          Solid(s, 300, s, 500);
          DRAWTEXTW(s, -500, 0, 0, label);
          break;
        case kFirst:
          Solid(150, s, 250, s);
          DRAWTEXTW(-600, s, 0, 0, label);
          break;
        case kSecond:
          Solid(19750, s, 19850, s);
          DRAWTEXTW(20500, s, 0, 0, label);
          break;
      }
    }
    s += ds;
    k += 1;
  }

  std::string title = MultiplierText(fm) + " ";
  switch (axis) {
    case kAbscissa:
      title += AxisName(CHCOURBE[3]);
      MGX = title;
      DRAWTEXTW(10000, -1200, 0, 0, title);
      break;
    case kFirst:
      title += AxisName(TYPECOURBE[1]);
      DRAWTEXTW(-1200, 10000, 1, 0, title);
      break;
    case kSecond:
      title += SecondAxisName();
      DRAWTEXTW(21000, 10000, 1, 0, title);
      break;
  }
}

// The scale factor of a range, or 0 when the range cannot be graduated.
// A non-finite range (an infinite bound) is treated like an empty one.
double Factor(double range) {
  if (!(range > 0) || !std::isfinite(range)) return 0;
  double factor = kSide / range;
  return std::isfinite(factor) ? factor : 0;
}

}  // namespace

std::string AxisName(int q) {
  if (q < AXY.lo || q > AXY.hi) return {};
  return AXY[q].str();
}

std::string SecondAxisName() {
  // Only a curve of the second ordinate names it; with none the title shows
  // no quantity rather than reading beyond the table of names.
  for (int j = 2; j <= TYPECOURBE.hi; ++j)
    if (TYPECOURBE[j] > 20) return AxisName(TYPECOURBE[j] - 20);
  return {};
}

std::string MultiplierText(int fm) {
  switch (fm) {
    case 0:
    case 1: return {};
    case 2: return "*100";
    case 3: return "*1000";
    case -1: return "*0.1";
    case -2: return "*0.01";
    default: {
      std::string s = "*(10)" + std::to_string(fm);
      if (s.size() > 8) s.resize(8);
      return s;
    }
  }
}

void GRADUE(double xmin, double xmax, double ymin1, double ymax1, double ymin2, double ymax2) {
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  if (double f = Factor(xmax - xmin); f > 0) {
    FEX = f;
    Graduate(kAbscissa, xmin, xmax - xmin, f);
  }
  if (double f = Factor(ymax1 - ymin1); f > 0) {
    FEY1 = f;
    Graduate(kFirst, ymin1, ymax1 - ymin1, f);
  }
  double f2 = Factor(ymax2 - ymin2);
  FEY2 = f2;
  if (f2 > 0) Graduate(kSecond, ymin2, ymax2 - ymin2, f2);
}

}  // namespace kx
