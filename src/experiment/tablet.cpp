// Digitising-tablet acquisition.
#include "experiment/tablet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "experiment/exper.h"
#include "experiment/point_entry.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/system.h"

namespace kx {
namespace {

constexpr int kLastRow = 250;
constexpr std::size_t kKeptMax = 19;
constexpr std::size_t kLookedMax = 49;
constexpr std::uint32_t kRecordPauseMs = 2;
constexpr std::uint32_t kIdleMs = 10;      // longest sleep while nothing has arrived
constexpr int kCharsBetweenLooks = 128;    // a stream with no record still lets a key through

bool Sign(char c) { return c == '+' || c == '-'; }

// The standard conversion of a six-character field: a sign and five digits
// (a space, a point, a comma or a slash does not convert), within 16 bits.
bool FieldValue(const char (&f)[6], integer& v) {
  if (!Sign(f[0])) return false;
  long n = 0;
  for (int i = 1; i < 6; ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
    n = n * 10 + (f[i] - '0');
  }
  if (f[0] == '-') n = -n;
  if (n < -32768 || n > 32767) return false;
  v = static_cast<integer>(n);
  return true;
}

void Bell() { Write("\a"); }

// The message bar, remembered so that it comes back after a silence.
void Show(TabletLink& link, std::string_view cp437) {
  link.bar.assign(cp437);
  MESGR(cp437);
}

void Silence(TabletLink& link) {
  if (link.silent_shown || ClockMs() - link.last_valid_ms < kTabletSilenceMs) return;
  char buf[96];
  std::snprintf(buf, sizeof buf, "La tablette ne répond pas (COM%d) : une touche interrompt l'attente", link.com);
  MESGR(Cp437(buf));
  link.silent_shown = true;
}

void Answered(TabletLink& link) {
  link.last_valid_ms = ClockMs();
  if (!link.silent_shown) return;
  link.silent_shown = false;
  MESGR(link.bar);
}

std::string Sci(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.4E", v);
  return buf;
}

// The cross that follows the pen. Every stored point keeps exactly one
// cross as its mark: the moving cross is drawn and removed by exclusive-or
// over them, and at a capture it stays behind as the new point's mark.
class MovingCross {
 public:
  void MoveTo(integer x, integer y) {
    if (on_ && x == x_ && y == y_) return;
    // The pen still on the point just stored: its mark stands for the
    // cross (drawn again there, the cross would wipe the mark out).
    if (parked_ && x == x_ && y == y_) return;
    Hide();
    DESFLEC(x, y);
    on_ = true;
    x_ = x;
    y_ = y;
  }
  void Hide() {
    if (on_) DESFLEC(x_, y_);
    on_ = false;
    parked_ = false;
  }
  // A point was stored at (x, y): a cross stays there.
  void Leave(integer x, integer y) {
    if (!(on_ && x == x_ && y == y_)) {
      Hide();
      DESFLEC(x, y);
    }
    on_ = false;
    parked_ = true;
    x_ = x;
    y_ = y;
  }

 private:
  bool on_ = false;
  bool parked_ = false;  // no moving cross: the pen rests on the mark at x_, y_
  integer x_ = 0, y_ = 0;
};

void ToggleMark(int row, int n) {
  integer px = 0, py = 0;
  PCE(XEI[row][n], YEI[row][n], px, py);
  DESFLEC(px, py);
}

void ClearRow(int row, int n) {
  XE[row][n] = YE[row][n] = 0.0;
  XEI[row][n] = YEI[row][n] = 0;
}

// Nothing kept: the column all zero, its marks erased, CHCOURBE as on entry.
void Abandon(ETATEXP& S, int marks_to) {
  for (int r = 3; r <= marks_to; ++r) ToggleMark(r, EXNCOURBE + 1);
  DropNewCurve(S);
}

// Positions until one comes with the button pressed; false when a key waits.
bool UntilPressed(TabletLink& link, integer& X, integer& Y) {
  integer button = 0;
  for (;;) {
    if (KeyPressed()) return false;
    if (!LITTABLETTE(link, X, Y, button)) return false;
    if (button) return true;
  }
}

// The three reference points; false when a key left the calibration.
bool Calibrate(TabletLink& link, const ETATEXP& S, TabletCalibration& cal) {
  integer X = 0, Y = 0;
  Show(link, TMM[36]);
  if (!UntilPressed(link, X, Y)) return false;
  const integer X0 = X, Y0 = Y;
  Bell();

  std::string prompt = TMM[37].str();
  for (;;) {
    Show(link, prompt);
    Delay(500);
    X = Y = 0;
    if (!UntilPressed(link, X, Y)) return false;
    Bell();
    if (cal.SetXAxis(X0, Y0, X, Y, XMAX)) break;
    prompt = Cp437("Point Xmax confondu avec l'origine : pointez à nouveau le point Xmax");
  }

  prompt = TMM[38].str();
  for (;;) {
    Show(link, prompt);
    Bell();
    Delay(500);
    if (!UntilPressed(link, X, Y)) return false;
    Bell();
    if (cal.SetYAxis(X, Y, S.YMAXA)) break;
    prompt = Cp437("Point Ymax aligné avec l'origine et Xmax : pointez à nouveau le point Ymax");
  }
  Show(link, TML[44]);
  Bell();
  Delay(500);
  Bell();
  return true;
}

}  // namespace

TabletRecord FilterTabletRecord(char status, std::string_view body) {
  TabletRecord r;
  std::string kept;
  for (std::size_t i = 0; i < body.size() && i < kLookedMax && kept.size() < kKeptMax; ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c >= 43 && c <= 57) kept += static_cast<char>(c);
  }
  if (kept.empty() || !Sign(kept[0])) return r;

  char xf[6] = {' ', ' ', ' ', ' ', ' ', ' '};
  char yf[6] = {' ', ' ', ' ', ' ', ' ', ' '};
  std::size_t i = 0;
  int j = 0;
  do {
    xf[j++] = kept[i++];
  } while (i < kept.size() && !Sign(kept[i]) && j < 6);
  std::size_t k = 1;
  while (k < kept.size() && !Sign(kept[k])) ++k;
  if (k < kept.size()) {
    yf[0] = kept[k];
    j = 1;
    for (i = k + 1; i < kept.size() && j < 6 && kept[i] >= '.' && kept[i] <= '9'; ++i) yf[j++] = kept[i];
  }
  if (!FieldValue(xf, r.x) || !FieldValue(yf, r.y)) return TabletRecord{};
  r.valid = true;
  r.pressed = status == '4' || status == 'D' || status == 'd' || status == 'T';
  return r;
}

bool TabletRecordReader::Feed(char c) {
  switch (phase_) {
    case Phase::kToReturn:
      if (c == '\r') phase_ = Phase::kToStatus;
      return false;
    case Phase::kToStatus:
      if (static_cast<unsigned char>(c) <= 42) return false;
      status_ = c;
      body_.clear();
      phase_ = Phase::kBody;
      return false;
    case Phase::kBody:
      body_ += c;
      if (static_cast<int>(body_.size()) < kTabletBody) return false;
      record_ = FilterTabletRecord(status_, body_);
      phase_ = Phase::kToReturn;
      return true;
  }
  return false;
}

bool TabletCalibration::SetXAxis(integer x0, integer y0, integer x1, integer y1, double x_max) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  if (std::hypot(dx, dy) < kTabletMinSpan) return false;
  X0 = x0;
  Y0 = y0;
  DX = dx;
  DY = dy;
  d = std::sqrt(dx * dx + dy * dy);
  c = dx / d;
  s = dy / d;
  xmax = x_max;
  return true;
}

bool TabletCalibration::SetYAxis(integer x2, integer y2, double y_max) {
  // The distance of P2 from the line through P0 and P1 (the cross product is
  // exact on the integer positions, below 2^33).
  if (std::fabs(DX * (y2 - Y0) - DY * (x2 - X0)) / d < kTabletMinSpan) return false;
  den = c * (y2 - Y0) - s * (x2 - X0);
  ymax = y_max;
  return true;
}

void TabletCalibration::Map(integer X, integer Y, double& x, double& y) const {
  x = xmax * (c * (X - X0) + s * (Y - Y0)) / d;
  y = ymax * (c * (Y - Y0) - s * (X - X0)) / den;
}

void TabletWorld(double x, double y, double xmin, double xmax, double ymin, double ymax, double& wx, double& wy) {
  wx = (x - xmin) * 20000 / (xmax - xmin);
  wy = (y - ymin) * 20000 / (ymax - ymin);
  // An empty y range (the typed bounds are not checked) puts the pen at 0.
  if (!std::isfinite(wx)) wx = 0;
  if (!std::isfinite(wy)) wy = 0;
  wx = std::clamp(wx, 0.0, 20000.0);
  wy = std::clamp(wy, 0.0, 22000.0);
}

TabletZone TabletZoneAt(double wx, double wy) {
  if (!(wy > 20000)) return TabletZone::kPlot;
  if (wx < 6700) return TabletZone::kFinish;
  if (wx > 13300) return TabletZone::kAbandon;
  if (wx > 6700 && wx < 13300) return TabletZone::kRemove;
  return TabletZone::kBorder;
}

bool LITTABLETTE(TabletLink& link, integer& X, integer& Y, integer& BOUTON) {
  AuxReset(link.file);
  link.reader.Restart();
  int rx = X, ry = Y;
  bool accepted = false;
  int since_look = 0;
  for (;;) {
    const char ch = AuxReadChar(link.file);
    if (ch == kAuxEof) {
      if (KeyPressed()) break;
      Silence(link);
      // Asleep until the line or the keyboard has something: a key ends the
      // wait, and a scripted run's clock and keys go on meanwhile.
      AuxIdle(link.file, kIdleMs);
      continue;
    }
    if (!link.reader.Feed(ch)) {
      if (++since_look < kCharsBetweenLooks) continue;
      since_look = 0;
      if (KeyPressed()) break;
      Silence(link);
      continue;
    }
    since_look = 0;
    Delay(kRecordPauseMs);
    const TabletRecord& r = link.reader.record();
    if (r.valid) {
      Answered(link);
      if (std::abs(r.x - rx) < kTabletStable && std::abs(r.y - ry) < kTabletStable) {
        X = r.x;
        Y = r.y;
        BOUTON = r.pressed ? 1 : 0;
        accepted = true;
        break;
      }
      rx = r.x;
      ry = r.y;
    } else {
      Silence(link);
    }
    if (KeyPressed()) break;
  }
  AuxClose(link.file);
  return accepted;
}

std::string TabletConfiguration(integer& baud_code, integer& parity_code) {
  char buf[160];
  if (PAR[8] <= 0) return "Pas de tablette configurée (conf.fic, ligne 10 : port série de la tablette, 1 = COM1)";
  if (PAR[8] > kSerialPorts) {
    std::snprintf(buf, sizeof buf, "Port série de la tablette invalide : %d (conf.fic, ligne 10 : 1 à 4)", PAR[8]);
    return buf;
  }
  static const int bauds[] = {150, 300, 600, 1200, 2400, 4800, 9600};
  baud_code = 0;
  for (int i = 0; i < 7; ++i)
    if (PAR[9] == bauds[i]) baud_code = static_cast<integer>(i + 1);
  if (baud_code == 0) {
    std::snprintf(buf, sizeof buf,
                  "Vitesse de la tablette invalide : %d (conf.fic, ligne 11 : 150, 300, 600, 1200, 2400, 4800 ou 9600)",
                  PAR[9]);
    return buf;
  }
  if (PAR[10] < 5 || PAR[10] > 8) {
    std::snprintf(buf, sizeof buf, "Bits de données de la tablette invalides : %d (conf.fic, ligne 12 : 5 à 8)",
                  PAR[10]);
    return buf;
  }
  switch (PAR[11]) {
    case 1: parity_code = 0; break;
    case 2: parity_code = 1; break;
    case 3: parity_code = 3; break;
    default:
      std::snprintf(buf, sizeof buf, "Parité de la tablette invalide : %d (conf.fic, ligne 13 : 1, 2 ou 3)", PAR[11]);
      return buf;
  }
  if (PAR[12] < 0 || PAR[12] > 1) {
    std::snprintf(buf, sizeof buf, "Bits d'arrêt de la tablette invalides : %d (conf.fic, ligne 14 : 0 ou 1)",
                  PAR[12]);
    return buf;
  }
  return {};
}

void ACQUISITION(ETATEXP& S) {
  // The cross is made first: making it uses the screen's top-left corner,
  // where the first cell goes.
  CREFLEC();
  ECROPTION(3, 1, 0, true, true, TMC[37].view());
  ECROPTION(3, 2, 0, true, true, TMC[40].view());
  ECROPTION(3, 3, 0, true, true, TMC[21].view());
  integer baud_code = 0, parity_code = 0;
  std::string bad = TabletConfiguration(baud_code, parity_code);
  // The paper's origin is x = 0, y = 0 and its reference points x = Xmax,
  // y = Ymax: a bound of 0 would put a reference point on the origin.
  if (bad.empty() && XMAX == 0) bad = "Étalonnage impossible : Xmax vaut 0 (le point Xmax serait l'origine)";
  if (bad.empty() && S.YMAXA == 0) bad = "Étalonnage impossible : Ymax vaut 0 (le point Ymax serait l'origine)";
  if (!bad.empty()) {
    // The graph menu's help would cover the message at once: it waits for a key.
    MESGR(Cp437(bad + kTabletAnyKey));
    CAR();
    SORTIE();
    return;
  }

  TabletLink link;
  link.com = PAR[8];
  ASSIGNAUX(link.file, static_cast<integer>(PAR[8] - 1), baud_code, parity_code, static_cast<integer>(PAR[12] + 1),
            PAR[10]);
  link.last_valid_ms = ClockMs();

  const int n = EXNCOURBE + 1;
  TabletCalibration cal;
  if (!Calibrate(link, S, cal)) {
    CAR();  // the key that left the calibration
    S.LIGNE = 2;
    Abandon(S, 2);
    SORTIE();
    return;
  }

  bool finish = false, abandon = false, shown = false;
  int counter = 0;
  integer shown_row = -1;
  S.LIGNE = 2;
  MovingCross cross;
  bool have_previous = false;
  integer prev_x = 0, prev_y = 0;
  // A held button repeats its record: one removal per press, the next one
  // after a reading with the button released.
  bool remove_armed = true;
  integer X = 0, Y = 0, button = 0;

  while (!finish && !abandon) {
    if (KeyPressed()) {
      finish = true;
      break;
    }
    if (!LITTABLETTE(link, X, Y, button)) continue;  // a key waits: finished at the next turn
    const bool pressed = button != 0;
    if (!pressed) remove_armed = true;
    if (++counter == 10000) counter = 0;
    double x = 0, y = 0, wx = 0, wy = 0;
    cal.Map(X, Y, x, y);
    TabletWorld(x, y, XMIN, XMAX, S.YMINA, S.YMAXA, wx, wy);
    const integer iwx = RoundInt(wx), iwy = RoundInt(wy);
    integer px = 0, py = 0;
    PCE(iwx, iwy, px, py);
    const bool same = have_previous && px == prev_x && py == prev_y;

    if (counter > 30 && py != shown_row) shown = false;
    if (same && !shown) {
      counter = 0;
      shown_row = py;
      if (wy < 20001) Show(link, S.LABELX.str() + Sci(x) + "; " + S.LABELY.str() + Sci(y));
      shown = true;
    }

    if (pressed && same) {
      switch (TabletZoneAt(wx, wy)) {
        case TabletZone::kFinish:
          finish = true;
          break;
        case TabletZone::kAbandon:
          abandon = true;
          break;
        case TabletZone::kRemove:
          // KEPT: the first point cannot be removed from the tablet, only at the
          // keyboard afterwards.
          if (S.LIGNE > 3 && remove_armed) {
            remove_armed = false;
            cross.Hide();
            ToggleMark(S.LIGNE, n);
            ClearRow(S.LIGNE, n);
            S.LIGNE = static_cast<integer>(S.LIGNE - 1);
            Delay(100);
          }
          break;
        case TabletZone::kBorder:
          break;
        case TabletZone::kPlot: {
          // A press on the same world x or y as the last point is the same
          // press read again; the first point has no point before it.
          const bool moved = S.LIGNE < 3 || (iwx != XEI[S.LIGNE][n] && iwy != YEI[S.LIGNE][n]);
          if (!moved) break;
          if (S.LIGNE >= kLastRow) {
            Bell();
            Show(link, Cp437("248 points au plus : terminez la courbe (case Fin)"));
            break;
          }
          // A point at exactly (0, 0) would read as the end of the curve.
          if (x == 0.0 && y == 0.0) {
            Bell();
            break;
          }
          cross.Leave(px, py);
          S.LIGNE = static_cast<integer>(S.LIGNE + 1);
          XE[S.LIGNE][n] = x;
          YE[S.LIGNE][n] = y;
          XEI[S.LIGNE][n] = iwx;
          YEI[S.LIGNE][n] = iwy;
          Show(link, S.LABELX.str() + Sci(x) + " ; " + S.LABELY.str() + Sci(y));
          Sound(140);
          Delay(70);
          NoSound();
          Delay(500);
          break;
        }
      }
    } else {
      cross.MoveTo(px, py);
    }
    prev_x = px;
    prev_y = py;
    have_previous = true;
  }
  cross.Hide();

  if (abandon) {
    Abandon(S, S.LIGNE);
  } else {
    // The points keep the mark of every other measured curve, the small
    // cross, so that editing them at the keyboard or erasing the curve
    // later takes off exactly what is drawn.
    for (int r = 3; r <= S.LIGNE; ++r) ToggleMark(r, n);
    // Making a cross draws in the top-left corner, where the first cell is.
    Image corner;
    GetImage(0, 0, 10, 6, corner);
    SORTIE();
    CRPFLEC();
    PutImage(0, 0, corner, COPY_PUT);
    DrawPointMarks(n, S.LIGNE);
    MESGR(TML[45]);
    for (;;) {
      const std::string answer(1, static_cast<char>(std::toupper(static_cast<unsigned char>(CAR()))));
      if (answer == TMC[93].str()) {
        SAISIEPOINTS(S);
        break;
      }
      if (answer == TMC[94].str()) {
        KeepNewCurve(S);
        break;
      }
    }
  }
  SORTIE();
}

}  // namespace kx
