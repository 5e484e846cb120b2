// The plot routine: HPGL commands through the serial text device.
#include "printing/plotter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/graduation.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "printing/printer_output.h"
#include "printing/serial_device.h"

namespace kx {
namespace {

// Ends the text of an HPGL LB command; until it arrives the plotter takes what follows, commands
// included, as label text.
constexpr char kEtx = '\x03';
constexpr std::uint32_t kLabelPauseMs = 100;
// A sound range gives about twenty ticks; this stops a degenerate one.

auto& PS() { return g_state.printing; }

// One plot in progress.
struct Plot {
  AuxFile file;
  // Chosen size over the full 20 by 15 cm; 1 plots at full size.
  double wr = 1, hr = 1;
  bool paced = false;
  Tab<double, 1, 20> ticks;  // world positions of the abscissa ticks, 0 for none
  int y0 = 1000;              // height of the next sample line
};

// World abscissa as an HPGL number: at a width of 10 cm wr is 0.5, so with BEX at 1 the right edge
// 20000 is sent as 10000.00. Y does the same with the height.
std::string X(const Plot& p, double v) { return Fixed(v * p.wr * BEX, 10, 2); }
std::string Y(const Plot& p, double v) { return Fixed(v * p.hr * BEY, 10, 2); }
std::string Int(long v) { return std::to_string(v); }

// The single output primitive: Esc read before a command still lets that
// command go, and skips every later one.
void Send(Plot& p, const std::string& command) {
  if (PS().abort) return;
  if (KeyPressed()) {
    CH = CAR();
    if (CH == key::ESC) PS().abort = true;
  }
  AuxWrite(p.file, command);
  // A line given up by the device becomes an abort, so that the callers' tests of one flag cover
  // both the keyboard and the port.
  if (p.file.given_up) PS().abort = true;
}

// Waits after a label, only on a line that reports itself as paced, and not once the plot is given
// up.
void Pause(const Plot& p) {
  if (p.paced && !PS().abort) Delay(kLabelPauseMs);
}

// The values also index PAG, PER and FM, where Graduate keeps the graduation of each axis.
enum Kind { kAbscissa = 1, kFirst = 2, kSecond = 3 };

// Draws the ticks of one axis, their labels and its title. k counts steps from zero, so k * step
// is the value at a tick and s its distance from the origin in world units: with origin 2, step
// 0.5 and f 2000, k = 5 stands for 2.5 and lies at 1000.
void Axis(Plot& p, Kind kind, double origin, double f, double step, int per, int fm) {
  double k = FirstTick(origin, step);
  double s = (k * step - origin) * f;
  int w = 1;
  for (int n = 0; s < kGraduationEdge && n < kMaxTicks; ++n) {
    switch (kind) {
      case kAbscissa:
        // Kept for the grid of the first ordinate, which stops at the first 0 it meets. A tick
        // lying at 0 can only be the first one, in slot 1, and the grid starts at slot 2.
        if (w <= 20) p.ticks[w] = s;
        ++w;
        Send(p, "SI .1,.15;");
        Send(p, "PA" + X(p, s) + ",0;");
        Send(p, "XT;");
        break;
      case kFirst:
        Send(p, "TL0,1;");
        Send(p, "PA 0," + Y(p, s) + ";YT;");
        // Crosses of the grid, at every second tick of both axes, each arm reaching 50 units from
        // the centre. The abscissa must have been graduated before, since its ticks give the
        // columns.
        if (w % 2 == 0) {
          for (int i = 2; i <= 20 && p.ticks[i] != 0; i += 2) {
            double t = p.ticks[i];
            Send(p, "PA" + X(p, t - 50) + "," + Y(p, s) + ";");
            Send(p, "PD;PA" + X(p, t + 50) + "," + Y(p, s) + ";");
            Send(p, "PU");
            Send(p, "PA" + X(p, t) + "," + Y(p, s - 50) + ";");
            Send(p, "PD;PA" + X(p, t) + "," + Y(p, s + 50) + ";");
            Send(p, "PU");
          }
        }
        ++w;
        break;
      case kSecond:
        Send(p, "PA " + X(p, 20000) + "," + Y(p, s) + ";");
        Send(p, "PD;PA " + X(p, 20100) + "," + Y(p, s) + ";PU;");
        break;
    }
    // Only ticks whose number is a multiple of per get a label: with per 5, k = 10 has one and k =
    // 12 has none. Negative multiples pass as well, since -0 equals 0.
    if (std::fmod(k, per) == 0) {
      switch (kind) {
        case kAbscissa: Send(p, "PA " + X(p, s) + ",-500;"); break;
        case kFirst: Send(p, "PA -1000," + Y(p, s) + ";"); break;
        case kSecond: Send(p, "PA " + X(p, 20500) + "," + Y(p, s) + ";"); break;
      }
      Send(p, "LB" + TickLabel(k, per, fm) + kEtx);
      Pause(p);
    }
    // k and s advance together; moving one alone would put the labels against the wrong ticks.
    s += step * f;
    k += 1;
  }
  std::string title = MultiplierText(fm) + " ";
  switch (kind) {
    case kAbscissa:
      title += AxisName(CHCOURBE[3]);
      Send(p, "PA " + X(p, 19000) + ",-500;");
      break;
    case kFirst:
      title += AxisName(TYPECOURBE[1]);
      Send(p, "PA -1000," + Y(p, 20500) + ";");
      break;
    case kSecond:
      // With no curve of the second ordinate the title names no quantity.
      title += SecondAxisName();
      Send(p, "PA " + X(p, 19500) + "," + Y(p, 20500) + ";");
      break;
  }
  Send(p, "LB" + title + kEtx);
}

// Graduates one axis when its range is positive; returns the scale factor (0 otherwise).
double Graduate(Plot& p, Kind kind, double lo, double hi) {
  double range = hi - lo;
  // Written as a negation so that a NaN range is refused too.
  if (!(range > 0) || !std::isfinite(range)) return 0;
  double f = 20000 / range;
  // A tiny positive range can still overflow the factor: 1e-305 would give 2e309, beyond a double.
  if (!std::isfinite(f)) return 0;
  double step;
  integer per, fm;
  GraduationStep(range, step, per, fm);
  PAG[kind] = step;
  PER[kind] = per;
  FM[kind] = fm;
  Axis(p, kind, lo, f, step, per, fm);
  return f;
}

// Writes the legend under the graph in two lines of 80 characters; what follows the 160th is not
// plotted.
void Legend(Plot& p) {
  std::string legend = LEGENDE.str();
  Send(p, "SI .16,.22;");
  Send(p, "PA -1000,-1500;LB" + legend.substr(0, 80) + kEtx);
  Pause(p);
  if (legend.size() > 80) Send(p, "PA -1000,-2200;LB" + legend.substr(80, 80) + kEtx);
  Send(p, "SI .1,.15;");
  Send(p, std::string("PA 19000,-2200;LB Kemitrax") + kEtx);
}

// Lists the constants in the left margin from the bottom upwards, y being the height reached so
// far. A constituent with two pKa starting from 0 has its values at 1000 and its name at 1400;
// with three, the first two stand at 1400, the third at 1000 and the name at 1800.
void Constants(Plot& p) {
  Send(p, "SI .1,.15;");
  Send(p, "PA -3000,0;LB pKi = " + Fixed(PKI, 6, 2) + kEtx);
  long y = 0;
  for (int c = 1; c <= 6; ++c) {
    int npk = PNPK[c];
    if (npk <= 0) continue;
    // The loops below read pKa 1 to 4 and the name index adds npk, so a larger count must not get
    // through.
    npk = std::min(npk, 4);
    y += npk < 3 ? 1000 : 1400;
    std::string first, second;
    for (int q = 1; q <= 2; ++q)
      if (PPKA[c][q] != 0) first += Fixed(PPKA[c][q], 4, 1) + ";";
    for (int q = 3; q <= npk; ++q)
      if (PPKA[c][q] != 0) second += Fixed(PPKA[c][q], 4, 1) + ";";
    Send(p, "PA -3000," + Int(y) + ";LB " + first + kEtx);
    Send(p, "PA -3000," + Int(y - 400) + ";LB " + second + kEtx);
    y += 400;
    // Each constituent owns five consecutive names from 5c - 2 on, and npk selects one of them: c
    // = 2 with npk = 3 gives entry 11. The complexes follow from entry 33 and the precipitates
    // from 45.
    Send(p, "PA -3000," + Int(y) + ";LB " + CTNOM[5 * c - 2 + npk].str() + kEtx);
  }
  for (int c = 1; c <= 12; ++c) {
    if (PPKD[c] == 0) continue;
    y += 600;
    Send(p, "PA -3000," + Int(y) + ";LB " + Fixed(PPKD[c], 6, 2) + kEtx);
    y += 400;
    Send(p, "PA -3000," + Int(y) + ";LB " + CTNOM[32 + c].str() + kEtx);
  }
  for (int c = 1; c <= 6; ++c) {
    if (PPKS[c] == 0) continue;
    y += 600;
    Send(p, "PA -3000," + Int(y) + ";LB " + Fixed(PPKS[c], 6, 2) + kEtx);
    y += 400;
    Send(p, "PA -3000," + Int(y) + ";LB " + CTNOM[44 + c].str() + kEtx);
  }
}

// Plots curve r with its own pen and line type: stars for a measured curve, a line for a simulated
// one, which also gets a labelled sample to the right of the frame.
void Curve(Plot& p, int r) {
  // Pens are reused in turn: with 6 pens curve 6 takes pen 6 and curve 7 pen 1. BadConfiguration
  // has already refused a count below 1, which would divide by zero here.
  int pen = r % PAR[1];
  if (pen == 0) pen = PAR[1];
  // The pen number in decimal: a single character from '0' up would turn
  // pens above 9 into punctuation.
  Send(p, "SP " + Int(pen) + ";");
  // Line types repeat every seven curves: curve 1 gives 0, a solid line, curve 2 gives 6, curve 7
  // gives 1, and curve 8 is solid again. LT without parameters selects the solid line.
  int t = 7 - ((r - 1) % 7);
  if (t == 7) t = 0;
  Send(p, "LT;");
  if (t >= 2) Send(p, "LT" + Int(t) + "," + Int(t) + ";");
  if (t == 1) Send(p, "LT1,.8;");
  bool measured = XEI[1][r] == 1;
  if (measured) {
    // Stars: plus signs are the grid's crosses.
    Send(p, "SM*;");
  } else {
    Send(p, "SM;");
    Send(p, "VS 5;");
    Send(p, "PU;PA " + X(p, 21000) + "," + Int(p.y0) + ";");
    Send(p, "PD;PA " + X(p, 23000) + "," + Int(p.y0) + ";PU;");
    Send(p, "PA " + X(p, 21000) + "," + Int(p.y0 + 300) + ";");
    Send(p, "LB " + CurveLabel(r) + kEtx);
    // Only simulated curves use up a sample position, so their samples stay evenly spaced.
    p.y0 += 1000;
  }
  Send(p, "VS 5;");
  // Points start at index 3, the count being kept in slot 2 of YEI: 10 points end at index 12. The
  // clamp holds the index within 250.
  int last = std::clamp<int>(YEI[2][r], 0, 248) + 2;
  for (int k = 3; k <= last; ++k) {
    // A stored 0 means no point here; lifting the pen leaves a gap instead of a line across it.
    if (YE[k][r] == 0) {
      Send(p, "PU;");
      continue;
    }
    // As on the screen: points beyond the axes left out, segments cut at the frame.
    const bool in = PointInAxes(r, k);
    if (measured) {
      if (in) {
        Send(p, "PU;");
        Send(p, "PA" + X(p, XEI[k][r]) + "," + Y(p, YEI[k][r]) + ";PD;");
      }
      continue;
    }
    const bool joined = k > 3 && YE[k - 1][r] != 0;
    // With both ends inside, or at the start of a stretch, a plain move is enough: it draws if the
    // pen is down, otherwise it only travels, and PD then readies the pen for the next segment.
    if (in && (!joined || PointInAxes(r, k - 1))) {
      Send(p, "PA" + X(p, XEI[k][r]) + "," + Y(p, YEI[k][r]) + ";PD;");
      continue;
    }
    // What remains is a segment with an end outside the axes. The pen is lifted first because it
    // must travel to the clipped start without drawing.
    Send(p, "PU;");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (joined && CurveWorldPoint(r, k - 1, x1, y1) && CurveWorldPoint(r, k, x2, y2) &&
        ClipToPlotSquare(x1, y1, x2, y2)) {
      Send(p, "PA" + X(p, x1) + "," + Y(p, y1) + ";PD;PA" + X(p, x2) + "," + Y(p, y2) + ";");
      // When the curve leaves the frame the pen goes up; when it enters, the pen stays down on the
      // point so that the next segment continues from there.
      if (!in) Send(p, "PU;");
    }
  }
  Send(p, "PU;SP 0;");
}

// A configuration the plot cannot use: the message, or empty when sound.
std::string BadConfiguration(int& baud_code, int& parity_code) {
  // Besides checking, turns the speed and parity settings into the codes ASSIGNAUX is given, so it
  // must succeed before the port is set up. The first bad setting decides the message.
  char buf[160];
  if (PAR[3] < 1) return "Pas de traceur configuré (conf.fic, ligne 3 : port série 1 à 4)";
  if (PAR[3] > kSerialPorts) {
    std::snprintf(buf, sizeof buf, "Port série du traceur invalide : %d (conf.fic, ligne 3 : 1 à 4)", PAR[3]);
    return buf;
  }
  if (PAR[1] < 1) {
    std::snprintf(buf, sizeof buf, "Nombre de plumes invalide : %d (conf.fic, ligne 1 : 1 ou plus)", PAR[1]);
    return buf;
  }
  static const int bauds[] = {150, 300, 600, 1200, 2400, 4800, 9600};
  baud_code = 0;
  // The code is the rank in the table counted from 1, so 9600 gives 7 and 0 remains free to mean
  // not found.
  for (int i = 0; i < 7; ++i)
    if (PAR[4] == bauds[i]) baud_code = i + 1;
  if (baud_code == 0) {
    std::snprintf(buf, sizeof buf,
                  "Vitesse du traceur invalide : %d (conf.fic, ligne 4 : 150, 300, 600, 1200, 2400, 4800 ou 9600)",
                  PAR[4]);
    return buf;
  }
  if (PAR[5] < 5 || PAR[5] > 8) {
    std::snprintf(buf, sizeof buf, "Bits de données du traceur invalides : %d (conf.fic, ligne 5 : 5 à 8)", PAR[5]);
    return buf;
  }
  switch (PAR[6]) {
    case 1: parity_code = 0; break;
    case 2: parity_code = 1; break;
    case 3: parity_code = 3; break;
    default:
      std::snprintf(buf, sizeof buf, "Parité du traceur invalide : %d (conf.fic, ligne 6 : 1, 2 ou 3)", PAR[6]);
      return buf;
  }
  if (PAR[7] < 0 || PAR[7] > 1) {
    std::snprintf(buf, sizeof buf, "Bits d'arrêt du traceur invalides : %d (conf.fic, ligne 7 : 0 ou 1)", PAR[7]);
    return buf;
  }
  return {};
}

// Asked by the device when the plotter has not taken a character for a
// while: Esc gives the plot up, another key waits again.
bool Stalled(int port) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Le traceur ne répond pas (COM%d) : une touche pour réessayer, Esc pour abandonner",
                port);
  MESGR(Cp437(buf));
  char key = CAR();
  CH = key;
  if (key == key::ESC) {
    // Set here as well as returning false, so that Send drops the commands still to come.
    PS().abort = true;
    return false;
  }
  // The question has overwritten the legend in the message bar.
  MESGR(LEGENDE.str());
  return true;
}

}  // namespace

std::string CurveLabel(int r) {
  std::string name = NOMCOURBE[r].str(), label;
  // Codes are taken modulo 20, so 3 and 23 both give the name in parentheses. A code outside the
  // cases leaves the label empty.
  switch (TYPECOURBE[r] % 20) {
    case 1: label = "%" + name; break;
    case 2: label = "pH"; break;
    case 3: label = "(" + name + ")"; break;
    case 4: label = "-log(" + name + ")"; break;
    case 5: label = "S(" + name + ")"; break;
    case 6: label = "pS(" + name + ")"; break;
    case 7: label = "c.l.c."; break;
    case 8: label = "c.l.pC"; break;
    case 9: label = "G*(vo+v)"; break;
    case 10: label = "v (ml)"; break;
    default: break;
  }
  label.erase(std::remove(label.begin(), label.end(), ' '), label.end());
  return label;
}

// Checks the configuration, opens the line, then draws frame, axes, legend, constants and curves
// in that order. Every stage tests abort, but the line is closed and a final message shown
// whatever happened once it was open.
void TRACEUR() {
  int baud_code = 0, parity_code = 0;
  if (std::string bad = BadConfiguration(baud_code, parity_code); !bad.empty()) {
    MESGR(Cp437(bad));
    return;
  }
  Plot p;
  p.wr = PS().plot_width_cm / 20;
  p.hr = PS().plot_height_cm / 15;
  // Port 1 is passed as 0, and the stop bit setting 0 or 1 as 1 or 2.
  ASSIGNAUX(p.file, PAR[3] - 1, baud_code, parity_code, PAR[7] + 1, PAR[5]);
  p.file.on_stall = Stalled;
  p.paced = AuxLine(p.file).Paced();
  AuxRewrite(p.file);

  if (!PS().abort) {
    Send(p, "IN;");
    // The scaling points at the hard-clip limits of an A4 sheet in landscape:
    // whatever paper the plotter holds, a plot keeps the centimetres chosen.
    Send(p, "IP 603,521,10603,7721;");
    Send(p, "LT;");
    Send(p, "VS 10;");
    // Makes 1000 units one centimetre across: 25000 units span 10000 plotter steps of 0.025 mm, 25
    // cm. In height 24000 units span 7200 steps, 18 cm. The frame of 20000 by 20000 units is
    // therefore 20 by 15 cm at full size.
    Send(p, "SC -3000,22000,-3000,21000;");
    std::string q = Y(p, 20000), w = X(p, 20000);
    Send(p, "SP 1;PU 0,0;PD;PA 0," + q + " " + w + "," + q + " " + w + ",0 0,0;");
    Send(p, "PU;");

    if (!PS().abort) {
      // Comes before the first ordinate, whose grid needs these ticks. FEX keeps its former value
      // when the range cannot be graduated.
      if (double f = Graduate(p, kAbscissa, XMIN, XMAX); f > 0) FEX = f;
    }
    if (!PS().abort) {
      bool simulated = false;
      for (int i = 1; i <= std::min<int>(EXNCOURBE, 20); ++i)
        if (XEI[1][i] == 0) simulated = true;
      if (double f = Graduate(p, kFirst, YMIN1, YMAX1); f > 0) FEY1 = f;
      // Takes the 0 of an unusable range as well, unlike FEX and FEY1.
      FEY2 = Graduate(p, kSecond, YMIN2, YMAX2);
      if (!PS().abort) Legend(p);
      if (!PS().abort && simulated && PS().annotate) Constants(p);
    }
    for (int r = 1; r <= std::min<int>(EXNCOURBE, 20); ++r) {
      if (PS().abort) continue;
      Curve(p, r);
    }
    Send(p, "PU;PA 0,0;SP 0;");
  }

  std::string written = AuxClose(p.file);
  std::string port = "COM" + std::to_string(PAR[3]);
  std::string done;
  if (PS().abort) done = "Tracé interrompu (" + port + ")";
  else done = "Tracé terminé (" + port + ")";
  // Output the line could not keep: its reason alone, not "terminé".
  if (AuxLine(p.file).Lost() && !PS().abort) done = written;
  else if (!written.empty()) done += " - " + written;
  MESGR(Cp437(done));
}

}  // namespace kx
