/*
 * Runs a family of titration curves and draws them on the graphics screen while they are being
 * computed. SweepCurves drives a SweepComputation run by run, and the computation calls back into
 * ScreenEvents, which draws the frame, axes and new rows and polls for Esc. Both sides work on the
 * same shared state: recorded rows are read back from the store for drawing, and `sweep` carries
 * the row reached, the rows already drawn and the abort flag. Curves held from before occupy
 * columns 1 to EXNCOURBE, with the current set directly after them.
 */
#include "simulation/sweep.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "graphtools/graduation.h"
#include "graphtools/menu_bar.h"
#include "platform/bgi.h"
#include "platform/keyboard.h"
#include "simulation/graph_menu.h"
#include "simulation/program_solver.h"

namespace kx {

void RedrawGraph();

namespace {

constexpr int kRows = 250;
constexpr int kCurves = 20;
constexpr int kSide = 20000;  // plot square, world units

enum Axis { kAxisX = 1, kAxisLeft = 2, kAxisRight = 3 };

// Columns of the set being computed.
int SetFirst() { return EXNCOURBE + 1; }
// Capped at the table width: with EXNCOURBE 18 and NBCOURBE 4 the set covers columns 19 and 20.
// With NBCOURBE 0 this falls below SetFirst, so loops over the set do nothing.
int SetLast() { return std::min(EXNCOURBE + NBCOURBE, kCurves); }

// The program's sweep on its one state: the computation's tables are the
// shared state's, and the screen's work comes in between its steps.
SweepTables ProgramTables() {
  return SweepTables{g_state.frame.model, g_state.simulation, g_state.simulation.sweep, g_state.frame.store,
                     g_state.frame.choice, g_state.frame.axes, CTNOM, PBNOUV};
}

// Superposition: the new ranges take in the remembered ones, and the held
// curves move to the ranges that grew.
void MergeRanges(const double (&old)[6]) {
  // `old` holds min and max pairs in the order x, left y, right y, matching `now`. Old 0..10
  // against new 2..15 gives 0..15.
  SweepComputation computation(ProgramTables());
  double* now[6] = {&XMIN, &XMAX, &YMIN1, &YMAX1, &YMIN2, &YMAX2};
  for (int k = 0; k < 6; k += 2) {
    if (old[k] <= *now[k]) *now[k] = old[k];
    if (old[k + 1] >= *now[k + 1]) *now[k + 1] = old[k + 1];
  }
  if (XMIN != old[0] || XMAX != old[1]) {
    // The factor must be in place before RecomputeHeld. A factor that is not positive leaves both
    // the scale and the held curves as they were.
    if (double f = WorldFactor(XMIN, XMAX); f > 0) {
      FEX = f;
      computation.RecomputeHeld(kAxisX);
    }
  }
  if (YMIN1 != old[2] || YMAX1 != old[3]) {
    if (double f = WorldFactor(YMIN1, YMAX1); f > 0) {
      FEY1 = f;
      computation.RecomputeHeld(kAxisLeft);
    }
  }
  // A remembered right maximum of 0 skips this axis altogether.
  if (old[5] != 0 && (YMIN2 != old[4] || YMAX2 != old[5])) {
    if (double f = WorldFactor(YMIN2, YMAX2); f > 0) {
      FEY2 = f;
      computation.RecomputeHeld(kAxisRight);
    }
  }
}

void DrawBars(int from_row, int to_row, int c) {
  for (int k = 1; k <= NPR; ++k) {
    // One horizontal bar per precipitate, stacked above the plot square: the first at 20200, the
    // second at 20400.
    const double y = kSide + 200.0 * k;
    // Points begin at row 3, so row 4 is the first with a predecessor. A piece is drawn only when
    // the precipitate is present at both ends.
    for (int i = std::max(from_row, 4); i <= to_row; ++i)
      if (ACPT[i][k] && ACPT[i - 1][k])
        DRAWLINE(XEI[i - 1][c], y, XEI[i][c], y, static_cast<integer>(20 + k), static_cast<integer>((k - 1) % 4));
  }
}

// Esc: the set being drawn is erased and dropped; no further run.
void Abort() {
  // EXNCOURBE must take in the set while NBCOURBE still holds its size; NBCOURBE is zeroed only
  // after ARRET.
  EXNCOURBE = static_cast<integer>(EXNCOURBE + NBCOURBE);
  ARRET();
  sweep.aborted = true;
  sweep.v = g_state.simulation.Vmax;
  NBCOURBE = 0;
  CALCULE = false;
  PBNOUV = true;
}

void PollKeyboard() {
  if (!KeyPressed()) return;
  // At most one key is taken per step, and keys other than Esc are discarded.
  char key = ReadKey();
  if (key == 0) {
    if (KeyPressed()) ReadKey();  // the scan code of an extended key
    return;
  }
  if (key == key::ESC) Abort();
}

class ScreenEvents : public SweepEvents {
 public:
  void RunStarting(int) override { DRAWSQUARE(0, kSide, kSide, 0); }
  void RunChecked(const RunCheck& check) override {
    if (check.initial_volume_refused) MESGR(TMM[45]);
    if (check.last_volume_refused) MESGR(TMM[46]);
  }
  void PrecipitatesChanged(const Tab<bool, 1, 6>& present) override { ShowPrecipitateNames(present); }
  void AxesChosen(int r, const double (&old)[6]) override {
    // Merging comes before GRADUE so that the graduation shows the combined ranges. Only the first
    // run merges, because RunEnded sets ISUP for the runs that follow.
    if (r == 1 && ISUP) MergeRanges(old);
    GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
    if (r == 1) MESGR(LEGENDE);
  }
  void FirstPointRecorded(int) override {
    if (NCR <= 1 && ISUP) RAPPELER();
  }
  void Stepped() override {
    DrawNewRows();
    PollKeyboard();
  }
  void RunEnded(int) override {
    ISUP = true;
    if (sweep.out) RedrawGraph();
  }
};

}  // namespace

// --- The computation's pieces on the program's state ----------------------------------

void BuildPlotSelection() { SweepComputation(ProgramTables()).BuildPlotSelection(); }
// Each of these calls builds its own temporary computation without ScreenEvents, so whatever one
// call leaves for the next must lie in the shared tables.
void BuildCurveList() { SweepComputation(ProgramTables()).BuildCurveList(); }
double Quantity(int q, int b, int a, double v) { return SweepComputation(ProgramTables()).Quantity(q, b, a, v); }
integer WorldCoordinate(double value, int axis) { return SweepComputation(ProgramTables()).WorldCoordinate(value, axis); }
void RecordPoint(int l, double v) { SweepComputation(ProgramTables()).RecordPoint(l, v); }
bool StepControl(bool precipitate_check) { return SweepComputation(ProgramTables()).StepControl(precipitate_check); }

// --- Drawing ---------------------------------------------------------------------------------

void DrawNewRows() {
  SweepState& st = sweep;
  const int last = std::min<int>(st.l, kRows);
  // Row i closes the segment from row i - 1, so drawing resumes without a gap: with 10 drawn and
  // 12 reached, segments 10-11 and 11-12 are added.
  if (last <= st.drawn) return;
  if (NBCOURBE > 0) {
    DrawBars(st.drawn + 1, last, SetFirst());
    for (int c = SetFirst(); c <= SetLast(); ++c) {
      const auto style = static_cast<integer>((c - EXNCOURBE - 1) % 4);
      for (int i = st.drawn + 1; i <= last; ++i)
        DRAWLINE(XEI[i - 1][c], YEI[i - 1][c], XEI[i][c], YEI[i][c], static_cast<integer>(c), style);
    }
  }
  st.drawn = static_cast<integer>(last);
}

// The held graph drawn again on the axes in use (after the axes widened).
void RedrawGraph() {
  const int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  // Row 2 of YEI gives the curve's point count. Points start at row 3, so 5 points end at row 7,
  // and the clamp to 248 keeps count + 2 within the 250 rows.
  auto points = [](int c) { return std::clamp<int>(YEI[2][c], 0, kRows - 2); };
  GRTOTEXT();
  TEXTTOGR();
  DRAWSQUARE(0, kSide, kSide, 0);
  GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
  MESGR(LEGENDE);
  CRPFLEC();
  for (int c = 1; c <= held; ++c) {
    for (int j = 4; j <= points(c) + 2; ++j) {
      // A zero at either end is treated as no value and leaves a gap in the curve.
      if (YE[j][c] == 0 || YE[j - 1][c] == 0) continue;
      // A 1 in header row 1 selects separate marks, placed through PCE and DESPFLEC, instead of
      // joined segments.
      if (XEI[1][c] == 1) {
        integer px, py;
        PCE(XEI[j][c], YEI[j][c], px, py);
        DESPFLEC(px, py);
      } else {
        DRAWLINE(XEI[j - 1][c], YEI[j - 1][c], XEI[j][c], YEI[j][c], static_cast<integer>(c),
                 static_cast<integer>((c - 1) % 4));
      }
    }
  }
  SORTIE();
  // ACPT has no curve index, so bars are drawn once, along the x values of the last held curve.
  if (held > 0) DrawBars(4, points(EXNCOURBE) + 2, EXNCOURBE);
  MESGR(LEGENDE);
}

void Rescale() {
  // Widening has to come first, since RedrawGraph draws from the stored world coordinates.
  SweepComputation(ProgramTables()).WidenAxes();
  RedrawGraph();
}

// --- Precipitates ----------------------------------------------------------------------------

std::string PrecipitateNamesText(const Tab<bool, 1, 6>& present) {
  int count = 0;
  for (int p = 1; p <= NPR && p <= 6; ++p) count += present[p];
  std::string text;
  if (count == 1) text = "prt : ";
  if (count > 1) text = "prts : ";
  for (int p = 1; p <= NPR && p <= 6; ++p) {
    if (!present[p]) continue;
    const std::string name = CTNOM[44 + p].str();
    // The first word: up to the first blank from the third character on;
    // a name without one is taken whole.
    std::size_t blank = name.find(' ', 2);
    // Starting the search at the third character keeps a short first part: "A BC D" gives "A BC".
    text += name.substr(0, blank) + "   ";
  }
  return text;
}

void ShowPrecipitateNames(const Tab<bool, 1, 6>& present) {
  ECROPTION(1, 1, 0, true, true, PrecipitateNamesText(present));
}

void NumberPrecipitates() {
  for (int p = 1; p <= 6; ++p) ORDPR[p] = 0;
  int next = 0;
  // Only every fourth row is sampled, so a precipitate seen only on rows 5 to 7 keeps 0. If 3
  // appears at row 4 and 1 at row 8, ORDPR[3] is 1 and ORDPR[1] is 2; within one row the lower
  // index goes first.
  for (int row = 4; row <= 196; row += 4)
    for (int p = 1; p <= NPR && p <= 6; ++p)
      if (ACPT[row][p] && ORDPR[p] == 0) ORDPR[p] = static_cast<integer>(++next);
}

// --- The sweep --------------------------------------------------------------------------------

bool SweepCurves() {
  COL = 7;
  OpenGraphScreen();

  sweep = SweepState{};
  if (!ISUP) {
    EXNCOURBE = 0;
    for (int c = 1; c <= kCurves; ++c) ClearCurveColumn(c);
  }
  // Nothing stored to replay (a first sweep of this system): solve.
  if (!PBNOUV && STRES[3][1] == 0) PBNOUV = true;

  // Declared before the computation, which receives its address, so that it is destroyed after it.
  ScreenEvents events;
  SweepComputation computation(ProgramTables(), &events);
  // An NCR of zero or less still makes one run.
  const int runs = std::clamp<int>(NCR, 1, kMaxRuns);
  for (int r = 1; r <= runs && !sweep.aborted; ++r) {
    if (!computation.Run(r)) {
      // A run that cannot start ends the simulation like an interruption.
      computation.DropSet();
      sweep.aborted = true;
      CALCULE = false;
      PBNOUV = true;
    }
  }
  if (NPR > 0) NumberPrecipitates();
  PEG = false;
  if (!sweep.aborted) {
    if (NCR <= 1 && !TAMPON) PBNOUV = false;
    CALCULE = true;
  }
  // RunEnded turned this on; left set, it would make the next sweep keep the old curves and
  // superpose on them.
  ISUP = false;
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  return !sweep.aborted;
}

void TitrationSweep() {
  // The result is not used: the menu opens after an aborted sweep as well.
  SweepCurves();
  MENUGRAPHSIM();
}

}  // namespace kx
