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
#include "simulation/solver.h"

namespace kx {
namespace {

constexpr int kRows = 250;
constexpr int kCurves = 20;
constexpr int kSide = 20000;  // plot square, world units

enum Axis { kAxisX = 1, kAxisLeft = 2, kAxisRight = 3 };

SimulationState& Sim() { return g_state.simulation; }

// Columns of the set being computed.
int SetFirst() { return EXNCOURBE + 1; }
int SetLast() { return std::min(EXNCOURBE + NBCOURBE, kCurves); }

// Plot species b >= 3 is entry b - 1 of the speciation table.
const SpeciationEntry& E(int b) { return Sim().speciation[b - 1]; }
double Hydrogen() { return Sim().speciation[1].conc; }
double Hydroxide() {
  double h = Hydrogen();
  return h > 1e-300 ? Sim().KW / h : 1.0;
}
bool IsConstituent(int b) { return b >= 3 && b <= NCT + 2; }

// The table's current and previous columns exchanged: the quantities of
// the other state (end of the titration) are then read as the current ones.
void SwapTableColumns() {
  for (SpeciationEntry& e : Sim().speciation) {
    std::swap(e.conc, e.prev_conc);
    std::swap(e.log, e.prev_log);
  }
}


// World coordinate of an already ranged value, clamped onto the square.
integer Clamped(double value, double min, double factor) {
  double w = (value - min) * factor;
  if (!(w >= 0)) w = 0;  // also NaN
  if (w > kSide) w = kSide;
  return RoundInt(w);
}

// World coordinates of the held curves recomputed for a new range of one
// axis; y values of 0 stand for "no value", as the rescale tool has it.
void RecomputeHeld(int axis) {
  const int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  for (int c = 1; c <= held; ++c) {
    const int n = std::clamp<int>(YEI[2][c], 0, kRows - 2);
    if (axis == kAxisX) {
      for (int r = 3; r <= n + 2; ++r) XEI[r][c] = Clamped(XE[r][c], XMIN, FEX);
      continue;
    }
    const bool right = TYPECOURBE[c] > 19;
    if (right != (axis == kAxisRight)) continue;
    const double min = right ? YMIN2 : YMIN1;
    const double fe = right ? FEY2 : FEY1;
    for (int r = 3; r <= n + 2; ++r)
      if (YE[r][c] != 0) YEI[r][c] = Clamped(YE[r][c], min, fe);
  }
}

double Factor(double min, double max) {
  double range = max - min;
  if (!(range > 0) || !std::isfinite(range)) return 0;
  double f = kSide / range;
  return std::isfinite(f) ? f : 0;
}

// --- Solving -------------------------------------------------------------------

SolveResult SolvePoint(double v) {
  SolveOptions options;
  options.iteration_limit = sweep.iteration_limit;
  options.test_threshold = sweep.test_threshold;
  options.row = sweep.l;
  SolveResult res = SolveAt(v, options);
  // As the calculator does: a point that fails from the previous solution
  // is solved again from scratch; one that still fails is never recorded.
  if (!res.converged() && !Sim().init) {
    Sim().init = true;
    res = SolveAt(v, options);
    Sim().init = false;
  }
  if (!res.converged() && ++sweep.failures <= 8) sweep.failed_v[sweep.failures] = v;
  if (res.names_changed) ShowPrecipitateNames(res.present);
  return res;
}

Tab<double, 1, kMaxComponents> StoredLogs(int row) {
  Tab<double, 1, kMaxComponents> logs;
  for (int i = 1; i <= Sim().NC; ++i) logs[i] = STRES[row][i + 1];
  return logs;
}

// Some slot plots a quantity that needs the composition at both ends.
bool SpeciesQuantities() {
  for (int a = 1; a <= 3; ++a) {
    int q = CHCOURBE[a] % 20;
    if (q >= 3 && q <= 9) return true;
  }
  return false;
}

// --- Axes -----------------------------------------------------------------------

struct Range {
  double lo = 0, hi = 0;
};

// Largest value of quantity q over both states and the species chosen for slot a.
double LargestOverStates(int q, int a) {
  double best = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int b = 1; b <= sweep.nplot; ++b) {
      if (!sweep.sel[b][a]) continue;
      if ((q == 5 || q == 6) && !IsConstituent(b)) continue;
      best = std::max(best, Quantity(q, b, a, sweep.v));
    }
    SwapTableColumns();  // twice in all: the table ends as it was
  }
  return best;
}

// Quantity q of slot a at a thousandth of Vmax with the start state and at
// Vmax with the end state.
std::pair<double, double> AtBothEnds(int q, int a) {
  const double vmax = Sim().Vmax;
  double start = Quantity(q, 1, a, vmax / 1000);
  SwapTableColumns();
  double end = Quantity(q, 1, a, vmax);
  SwapTableColumns();
  return {start, end};
}

Range SlotRange(int a) {
  const SimulationState& s = Sim();
  const int q = CHCOURBE[a] % 20;
  Range r;
  switch (q) {
    case 10: r.hi = s.Vmax; break;
    case 2: r.hi = 15; break;
    case 1: r.hi = 1; break;
    case 3:
    case 4: r.hi = LargestOverStates(q, a); break;
    case 5:
    case 6: {
      for (int j = 1; j <= NCT; ++j) {
        if (!sweep.sel[j + 2][a]) continue;
        const double c0 = s.C0[j + 1];
        const double at_end = (s.C0[j + 1] * s.V0 + s.CT[j + 1] * s.Vmax) / (s.V0 + s.Vmax);
        if (q == 5) {
          r.hi = std::max({r.hi, c0, at_end});
        } else {
          // The smaller positive total: a constituent absent at one end
          // would give an infinite bound.
          double smaller = c0 > 0 && at_end > 0 ? std::min(c0, at_end) : std::max(c0, at_end);
          if (smaller > 0) r.hi = std::max(r.hi, -std::log10(smaller));
        }
      }
      break;
    }
    case 7:
    case 8:
    case 9: {
      auto [start, end] = AtBothEnds(q, a);
      r.hi = std::max(start, end);
      double low = std::min(start, end);
      r.lo = low < 0 ? low : 0;
      break;
    }
    default: break;
  }
  return r;
}

void Autoscale() {
  const SimulationState& s = Sim();
  XMIN = YMIN1 = YMIN2 = 0;
  YMAX1 = YMAX2 = 0;
  const int qx = CHCOURBE[3] % 20;
  switch (qx) {
    case 10: XMAX = s.Vmax; break;
    case 2: XMAX = 14; break;
    case 3:
    case 4:
    case 5:
    case 6: XMAX = LargestOverStates(qx, 3); break;
    case 7:
    case 8:
    case 9: {
      auto [start, end] = AtBothEnds(qx, 3);
      XMAX = std::max(start, end);
      break;
    }
    default: XMAX = 0; break;
  }
  const int c1 = CHCOURBE[1], c2 = CHCOURBE[2];
  Range r1 = SlotRange(1), r2 = SlotRange(2);
  auto put = [](bool right, Range r) {
    (right ? YMIN2 : YMIN1) = r.lo;
    (right ? YMAX2 : YMAX1) = r.hi;
  };
  if (c1 != c2) {
    put(c1 >= 20, r1);
    if (c2 >= 1 && c2 <= 19) put(false, r2);
    if (c2 >= 20) put(true, r2);
  } else {
    put(c1 >= 20, Range{std::min(r1.lo, r2.lo), std::max(r1.hi, r2.hi)});
  }
}

// Superposition: the new ranges take in the remembered ones, and the held
// curves move to the ranges that grew.
void MergeRanges(const double (&old)[6]) {
  double* now[6] = {&XMIN, &XMAX, &YMIN1, &YMAX1, &YMIN2, &YMAX2};
  for (int k = 0; k < 6; k += 2) {
    if (old[k] <= *now[k]) *now[k] = old[k];
    if (old[k + 1] >= *now[k + 1]) *now[k + 1] = old[k + 1];
  }
  if (XMIN != old[0] || XMAX != old[1]) {
    if (double f = Factor(XMIN, XMAX); f > 0) {
      FEX = f;
      RecomputeHeld(kAxisX);
    }
  }
  if (YMIN1 != old[2] || YMAX1 != old[3]) {
    if (double f = Factor(YMIN1, YMAX1); f > 0) {
      FEY1 = f;
      RecomputeHeld(kAxisLeft);
    }
  }
  if (old[5] != 0 && (YMIN2 != old[4] || YMAX2 != old[5])) {
    if (double f = Factor(YMIN2, YMAX2); f > 0) {
      FEY2 = f;
      RecomputeHeld(kAxisRight);
    }
  }
}

// --- Storing ------------------------------------------------------------------------

// Moves a recorded point, with its solved variables, one row down.
void MovePointDown(int from) {
  const int to = from + 1;
  for (int c = SetFirst(); c <= SetLast(); ++c) {
    XE[to][c] = XE[from][c];
    YE[to][c] = YE[from][c];
    XEI[to][c] = XEI[from][c];
    YEI[to][c] = YEI[from][c];
  }
  STRES[to] = STRES[from];
}

// --- Drawing -------------------------------------------------------------------------

void DrawBars(int from_row, int to_row, int c) {
  for (int k = 1; k <= NPR; ++k) {
    const double y = kSide + 200.0 * k;
    for (int i = std::max(from_row, 4); i <= to_row; ++i)
      if (ACPT[i][k] && ACPT[i - 1][k])
        DRAWLINE(XEI[i - 1][c], y, XEI[i][c], y, static_cast<integer>(20 + k), static_cast<integer>((k - 1) % 4));
  }
}

// --- Refinement ----------------------------------------------------------------------

enum class Refinement { NonConvergence, PrecipitateChange };

// Goes back to the last accepted point and steps again with small steps up
// to the volume that failed (N) or at which the precipitates changed (P).
void Refine(Refinement kind) {
  SimulationState& s = Sim();
  SweepState& st = sweep;
  const bool p = kind == Refinement::PrecipitateChange;
  if (!(st.dv > (p ? 16 : 4) * st.dvmin)) return;  // N: the failed point is simply skipped
  const double vend = st.v;
  st.v -= st.dvprev;
  st.dvprev = st.dv;
  st.dv = (p ? 16 : 4) * st.dvmin;
  st.test_threshold = p ? 5 : 10;
  if (p) {
    // From the point before the change, with the precipitates it had.
    for (int i = 1; i <= s.NC; ++i) s.L[i] = s.speciation[i].prev_log;
    s.accepted = s.accepted_before;
    s.npres_last = s.npres_before;
  } else {
    for (int i = 1; i <= s.NC; ++i) s.L[i] = s.speciation[i].log;
  }
  // KEPT: with steps of up to 32 smallest steps against a margin of 15, the
  // last refined point of kind P can pass the point that changed; it is
  // stored before it all the same.
  const double margin = (p ? 15 : 0.5) * st.dvmin;
  // Row 250 is the last: a point is never moved or recorded beyond it.
  while (st.v < vend - margin && st.l < kRows) {
    st.v += st.dv;
    if (p) ACPT[st.l + 1] = ACPT[st.l];
    SolveResult res = SolvePoint(st.v);
    if (!res.converged()) {
      if (p) ACPT[st.l + 1].fill(false);
      continue;
    }
    if (p)
      MovePointDown(st.l);  // the refined point goes in before the one that changed
    else
      ++st.l;
    RecordPoint(st.l, st.v);
    // Rows 1 and 2 are the header: the slopes need three points.
    if (st.l > 5) StepControl(false);
    st.dv = std::min(st.dv, 32 * st.dvmin);
    if (p) ++st.l;
  }
  if (p) st.v += 4 * st.dvmin;
  st.test_threshold = 5;
}

// Esc: the set being drawn is erased and dropped; no further run.
void Abort() {
  EXNCOURBE = static_cast<integer>(EXNCOURBE + NBCOURBE);
  ARRET();
  sweep.aborted = true;
  sweep.v = Sim().Vmax;
  NBCOURBE = 0;
  CALCULE = false;
  PBNOUV = true;
}

void PollKeyboard() {
  if (!KeyPressed()) return;
  char key = ReadKey();
  if (key == 0) {
    if (KeyPressed()) ReadKey();  // the scan code of an extended key
    return;
  }
  if (key == key::ESC) Abort();
}

// The set's columns are dropped without drawing anything (a run that cannot start).
void DropSet() {
  for (int c = SetFirst(); c <= SetLast(); ++c) {
    ClearCurveColumn(c);
    TYPECOURBE[c] = 0;
    NOMCOURBE[c] = "";
  }
  NBCOURBE = 0;
}

// --- One run -----------------------------------------------------------------------------

// False when no first point converges: the run cannot start.
bool FirstPointAndAxes(int r) {
  SimulationState& s = Sim();
  SweepState& st = sweep;
  DRAWSQUARE(0, kSide, kSide, 0);
  for (SpeciationEntry& e : s.speciation) e = SpeciationEntry{};
  if (PBNOUV) {
    if ((r == 1 && SpeciesQuantities()) || st.closed_form) {
      st.v = s.Vmax;
      s.init = true;
      // The end state goes to the table's previous columns, for the axes
      // only: not a point of the curve, whatever its outcome.
      const integer failures = st.failures;
      SolvePoint(st.v);
      st.failures = failures;
    }
    // A first point that does not converge is not recorded: the run starts
    // at the next smallest step that does.
    st.v = st.dvmin;
    s.init = true;
    while (!SolvePoint(st.v).converged()) {
      if (st.v >= 16 * st.dvmin) return false;
      st.v += st.dvmin;
      s.init = true;
    }
    st.start_logs = s.L;
    if (st.closed_form) {
      st.start_pH = -s.speciation[1].log;
      st.end_pH = -s.speciation[1].prev_log;
      st.dpH = (st.end_pH - st.start_pH) / 150;
    }
  } else {
    // KEPT: the end state is read from row 244 at the latest.
    int b = 5;
    while (STRES[b + 1][1] != 0 && b + 1 != 245) ++b;
    RebuildFromLogs(STRES[b][1], StoredLogs(b), true);
    st.v = STRES[3][1];
    for (int p = 1; p <= 6; ++p) s.present[p] = ACPT[3][p];
    RebuildFromLogs(st.v, StoredLogs(3), false);
  }
  double old[6] = {XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2};
  if (r == 1) {
    Autoscale();
    if (ISUP) MergeRanges(old);
  }
  GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
  if (r == 1) MESGR(LEGENDE);
  st.l = 3;
  RecordPoint(st.l, st.v);
  return true;
}

void PointLoop() {
  SimulationState& s = Sim();
  SweepState& st = sweep;
  while (st.v < s.Vmax - st.dvmin && st.l < kRows) {
    st.iteration_limit = 50;
    if (PBNOUV) {
      st.v += st.dv;
      st.dvprev = st.dv;
      if (st.v > s.Vmax) st.v = s.Vmax;
      if (st.closed_form) {
        st.pH += st.dpH;
        ClosedFormResult cf = ClosedForm(st.pH);
        if (!cf.ok) break;  // no volume has this pH: the curve ends here
        st.v = cf.v;
        ++st.l;
        RecordPoint(st.l, st.v);
      } else {
        SolveResult res = SolvePoint(st.v);
        if (!res.converged()) {
          Refine(Refinement::NonConvergence);
          st.dvprev = st.dv;
          st.dv = 4 * st.dvmin;
        } else {
          ++st.l;
          RecordPoint(st.l, st.v);
          bool accepted = true;
          if (st.l > 5) accepted = StepControl(true);
          if (!accepted) {
            Refine(Refinement::PrecipitateChange);
            st.dvprev = st.dv;
            st.dv = 16 * st.dvmin;
          }
        }
      }
    } else {
      // Replay of the stored rows; a volume of 0 marks the end of what was stored.
      if (STRES[st.l + 1][1] == 0) break;
      ++st.l;
      st.v = STRES[st.l][1];
      for (int p = 1; p <= 6; ++p) s.present[p] = ACPT[st.l][p];
      RebuildFromLogs(st.v, StoredLogs(st.l), false);
      RecordPoint(st.l, st.v);
    }
    DrawNewRows();
    PollKeyboard();
  }
}

// Run r of the family. False when the run cannot be made (its volumes).
bool OneRun(int r) {
  SimulationState& s = Sim();
  SweepState& st = sweep;
  st.r = static_cast<integer>(r);
  st.out = st.xout = st.yout = false;
  if (r == 1) {
    PrepareSimulation();
    BuildPlotSelection();
  }
  RunCheck check = PrepareRun(r);
  if (check.initial_volume_refused) MESGR(TMM[45]);
  if (check.last_volume_refused) MESGR(TMM[46]);
  // A run without volume to add (or to add it to) has no points at all.
  if (!check.ok || !(s.Vmax > 0)) return false;
  BuildCurveList();
  st.run_first[r] = static_cast<integer>(SetFirst());
  st.run_count[r] = NBCOURBE;
  st.closed_form = PABSEUL && !TAMPON;  // the closed form knows no buffer
  if (PBNOUV) {
    for (int i = 1; i <= kRows; ++i) {
      STRES[i].fill(0);
      ACPT[i].fill(false);  // stale flags would count in the numbering
    }
  }
  // KEPT: the steps come from the global VM, also for runs whose Vmax differs.
  const double a = VM / 64;
  st.dv = a / 2;
  st.dvmin = a / 256;
  st.dvmax = a / 2 + st.dvmin;

  if (!FirstPointAndAxes(r)) return false;
  if (NCR <= 1 && ISUP) RAPPELER();

  st.drawn = 3;
  st.l = 3;
  s.init = false;
  st.test_threshold = 5;
  st.v = 0;
  st.dv = 16 * st.dvmin;
  if (st.closed_form) st.pH = st.start_pH;
  if (PBNOUV) s.L = st.start_logs;

  PointLoop();

  ISUP = true;
  for (int c = SetFirst(); c <= SetLast(); ++c) YEI[2][c] = static_cast<integer>(st.drawn - 2);
  EXNCOURBE = static_cast<integer>(EXNCOURBE + NBCOURBE);
  st.runs_done = static_cast<integer>(r);
  if (st.out) Rescale();
  return true;
}

}  // namespace

// --- Plot selection and curve list ------------------------------------------------------

void BuildPlotSelection() {
  const SimulationState& s = Sim();
  SweepState& st = sweep;
  st.nplot = static_cast<integer>(NCT + s.NS + 2);
  for (int b = 1; b <= kMaxPlotSpecies; ++b) {
    st.sel[b].fill(false);
    st.w[b] = 0;
    st.slot[b] = 0;
  }
  st.slot[1] = 1;
  st.slot[2] = 2;
  for (int j = 1; j <= NCT; ++j) st.slot[j + 2] = static_cast<integer>(5 * j - 2);
  // The solver's species in its order: the protonated forms of each
  // constituent (the p-th carries p protons and has the name slot 5j-2+p,
  // as the names are given), then the complexes.
  int sp = 0;
  for (int j = 1; j <= NCT; ++j) {
    int protons = 0;
    for (int n = PNPK[j]; n >= 1; --n) {
      if (!(PPKA[j][n] > 0)) continue;
      ++sp;
      ++protons;
      st.slot[NCT + 2 + sp] = static_cast<integer>(5 * j - 2 + protons);
    }
  }
  for (int k = 1; k <= NCPLX; ++k) st.slot[NCT + 2 + ++sp] = static_cast<integer>(32 + k);
  for (int b = 1; b <= st.nplot; ++b) {
    const int slot = st.slot[b];
    if (slot < 1 || slot > 44) continue;
    for (int a = 1; a <= 3; ++a) st.sel[b][a] = CHESP[slot][a];
    st.w[b] = COEFF[slot];
  }
}

void BuildCurveList() {
  const SimulationState& s = Sim();
  SweepState& st = sweep;
  NBCOURBE = 0;
  for (int c = EXNCOURBE + 1; c <= kCurves; ++c) {
    TYPECOURBE[c] = 0;
    NOMCOURBE[c] = "";
  }
  auto add = [](byte code, const ST20& name) {
    if (EXNCOURBE + NBCOURBE >= kCurves) return;
    ++NBCOURBE;
    const int c = EXNCOURBE + NBCOURBE;
    TYPECOURBE[c] = code;
    NOMCOURBE[c] = name;
  };
  auto name_of = [&](int b) { return CTNOM[st.slot[b]]; };
  // Curves follow the plot species, so that each value recorded for a slot
  // finds its own column.
  for (int a = 1; a <= 2; ++a) {
    const byte code = CHCOURBE[a];
    const int before = NBCOURBE;
    switch (code % 20) {
      case 1:
        for (int j = 1; j <= NCT; ++j) {
          if (!st.sel[j + 2][a]) continue;
          add(code, name_of(j + 2));
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0) add(code, name_of(NCT + 2 + sp));
        }
        break;
      case 3:
      case 4:
        for (int b = 1; b <= st.nplot; ++b)
          if (st.sel[b][a]) add(code, name_of(b));
        break;
      case 5:
      case 6:
        for (int j = 1; j <= NCT; ++j)
          if (st.sel[j + 2][a]) add(code, name_of(j + 2));
        break;
      case 2:
      case 7:
      case 8:
      case 9:
      case 10:
        add(code, ST20());
        break;
      default:
        break;
    }
    st.slot_curves[a] = static_cast<integer>(NBCOURBE - before);
  }
  for (int c = SetFirst(); c <= SetLast(); ++c) {
    // Columns above EXNCOURBE are meant to be clear; the curve tools may
    // leave values in them, so they are made so here.
    ClearCurveColumn(c);
    XEI[1][c] = 0;
    XEI[2][c] = CHCOURBE[3];
    YEI[1][c] = TYPECOURBE[c];
  }
}

// --- Quantities and recording ----------------------------------------------------------------

double Quantity(int q, int b, int a, double v) {
  const SimulationState& s = Sim();
  const SweepState& st = sweep;
  if (b < 1 || b > std::max<int>(st.nplot, 2)) return 0;
  switch (q) {
    case 1: {
      if (!IsConstituent(b)) return 0;
      const double tot = s.TOT[b - 1];
      return tot > 0 ? E(b).conc / tot : 0;
    }
    case 2:
      return -s.speciation[1].log;
    case 3:
      if (b == 1) return Hydrogen();
      if (b == 2) return Hydroxide();
      return E(b).conc;
    case 4:
      if (b == 1) return -s.speciation[1].log;
      if (b == 2) return PKI + s.speciation[1].log;
      return -E(b).log;
    case 5:
    case 6: {
      if (!IsConstituent(b)) return 0;
      const int comp = b - 1;
      double sum = E(b).conc;
      for (int sp = 1; sp <= s.NS; ++sp)
        if (s.MS[comp][sp] > 0) sum += s.MS[comp][sp] * s.speciation[s.NC + sp].conc;
      if (q == 5) return sum;
      return sum > 0 ? -std::log10(sum) : 0;
    }
    case 7:
    case 9: {
      double sum = COEFF[45] + COEFF[1] * Hydrogen() + COEFF[2] * Hydroxide();
      for (int k = 3; k <= st.nplot; ++k)
        if (st.sel[k][a]) sum += st.w[k] * E(k).conc;
      if (q == 9) sum = VO != 0 ? sum * (v + VO) / (20 * VO) : 0;
      return sum;
    }
    case 8: {
      const double oh = Hydroxide();
      double sum = COEFF[45] + COEFF[1] * s.speciation[1].log + COEFF[2] * (oh > 0 ? std::log10(oh) : 0);
      for (int k = 3; k <= st.nplot; ++k)
        if (st.sel[k][a]) sum += st.w[k] * E(k).log;
      return sum;
    }
    case 10:
      return v;
    default:
      return 0;
  }
}

integer WorldCoordinate(double value, int axis) {
  double min, factor;
  switch (axis) {
    case kAxisX: min = XMIN, factor = FEX; break;
    case kAxisLeft: min = YMIN1, factor = FEY1; break;
    default: min = YMIN2, factor = FEY2; break;
  }
  const double w = (value - min) * factor;
  // KEPT: two units of margin on each side do not count as outside.
  // An axis without a scale (an empty autoscaled range, with no earlier
  // graph to lend its factor) places no value: the values count as outside,
  // so that the rescale at the end of the run gives the axis their range.
  if (!(factor > 0) || !(w <= kSide + 2 && w >= -2)) {
    sweep.out = true;
    (axis == kAxisX ? sweep.xout : sweep.yout) = true;
    return static_cast<integer>(w > kSide ? kSide : 0);
  }
  return RoundInt(w);
}

void RecordPoint(int l, double v) {
  const SimulationState& s = Sim();
  const SweepState& st = sweep;
  if (l < 3 || l > kRows) return;
  for (int p = 1; p <= 6; ++p) ACPT[l][p] = s.present[p];
  STRES[l][1] = v;
  for (int i = 1; i <= s.NC; ++i) STRES[l][i + 1] = s.speciation[i].log;

  const int first = SetFirst(), last = SetLast();
  // Abscissa.
  const int qx = CHCOURBE[3];
  bool have_x = false;
  double x = 0;
  if (qx == 2 || (qx >= 7 && qx <= 10)) {
    x = Quantity(qx, 1, 3, v);
    have_x = true;
  } else if (qx >= 3 && qx <= 6) {
    for (int b = 1; b <= st.nplot && !have_x; ++b) {
      if (!st.sel[b][3] || ((qx == 5 || qx == 6) && !IsConstituent(b))) continue;
      x = Quantity(qx, b, 3, v);
      have_x = true;
    }
  }
  if (have_x) {
    const integer wx = first <= last ? WorldCoordinate(x, kAxisX) : 0;
    for (int c = first; c <= last; ++c) {
      XE[l][c] = x;
      XEI[l][c] = wx;
    }
  }

  // Ordinates, column after column in the order of the curve list.
  int c = first;
  for (int a = 1; a <= 2; ++a) {
    const int code = CHCOURBE[a];
    const bool right = code > 19;
    const int axis = right ? kAxisRight : kAxisLeft;
    if (!((right ? FEY2 : FEY1) > 0)) {
      c += st.slot_curves[a];  // nothing stored, but the next slot keeps its own columns
      continue;
    }
    auto put = [&](double y) {
      if (c <= last) {
        YE[l][c] = y;
        YEI[l][c] = WorldCoordinate(y, axis);
      }
      ++c;
    };
    const int q = code % 20;
    switch (q) {
      case 2:
      case 7:
      case 8:
      case 9:
      case 10:
        put(Quantity(q, 1, a, v));
        break;
      case 3:
      case 4:
        for (int b = 1; b <= st.nplot; ++b)
          if (st.sel[b][a]) put(Quantity(q, b, a, v));
        break;
      case 1:
        for (int j = 1; j <= NCT; ++j) {
          if (!st.sel[j + 2][a]) continue;
          const double tot = s.TOT[j + 1];
          int forms = 1;
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0) ++forms;
          if (!(tot > 0)) {
            c += forms;  // no total here: this constituent's columns are left as they are
            continue;
          }
          put(s.speciation[j + 1].conc / tot);
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0)
              put(s.MS[j + 1][sp] * s.speciation[s.NC + sp].conc / tot);
        }
        break;
      case 5:
      case 6:
        for (int j = 1; j <= NCT; ++j)
          if (st.sel[j + 2][a]) put(Quantity(q, j + 2, a, v));
        break;
      default:
        break;
    }
  }
}

// --- Step control ----------------------------------------------------------------------------

bool StepControl(bool precipitate_check) {
  const SimulationState& s = Sim();
  SweepState& st = sweep;
  const int l = st.l;
  bool coarse = false;
  if (NBCOURBE > 0 && l >= 5 && l <= kRows) {
    const int c = SetLast();
    const double dx1 = (XE[l][c] - XE[l - 1][c]) * FEX;
    const double dx2 = (XE[l - 1][c] - XE[l - 2][c]) * FEX;
    if (dx1 != 0 && dx2 != 0) {
      for (int i = SetFirst(); i <= c && !coarse; ++i) {
        const int y = YEI[l][i];
        if (!(y > 2 && y < kSide - 2)) continue;
        const double dy2 = YEI[l - 1][i] - YEI[l - 2][i];
        if (!(std::fabs(dy2) > 4)) continue;
        const double s1 = (YEI[l][i] - YEI[l - 1][i]) / dx1;
        const double s2 = dy2 / dx2;
        if (std::fabs(s2) > 0.2 && std::fabs((s2 - s1) / s2) > 0.24) coarse = true;
      }
    }
  }
  if (coarse && st.dv > st.dvmin) {
    st.dvprev = st.dv;
    st.dv = st.dv > 3 * st.dvmin ? st.dv / 4 : st.dvmin;
  } else if (!coarse && st.dv < st.dvmax) {
    st.dvprev = st.dv;
    st.dv = 2 * st.dv;
  }
  if (precipitate_check && s.npres_last != s.npres_before && st.dv > 16 * st.dvmin) return false;
  return true;
}

// --- Drawing ---------------------------------------------------------------------------------

void DrawNewRows() {
  SweepState& st = sweep;
  const int last = std::min<int>(st.l, kRows);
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

void Rescale() {
  const SweepState& st = sweep;
  const int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  auto points = [](int c) { return std::clamp<int>(YEI[2][c], 0, kRows - 2); };
  if (st.xout) {
    for (int c = 1; c <= held; ++c)
      for (int r = 3; r <= points(c) + 2; ++r)
        if (std::isfinite(XE[r][c])) {
          XMIN = std::min(XMIN, XE[r][c]);
          XMAX = std::max(XMAX, XE[r][c]);
        }
    if (double f = Factor(XMIN, XMAX); f > 0) FEX = f;
    RecomputeHeld(kAxisX);
  }
  if (st.yout) {
    for (int c = 1; c <= held; ++c) {
      const bool right = TYPECOURBE[c] > 19;
      double& lo = right ? YMIN2 : YMIN1;
      double& hi = right ? YMAX2 : YMAX1;
      for (int r = 3; r <= points(c) + 2; ++r)
        if (std::isfinite(YE[r][c])) {
          lo = std::min(lo, YE[r][c]);
          hi = std::max(hi, YE[r][c]);
        }
    }
    // An empty range keeps its factor instead of dividing by zero.
    if (double f = Factor(YMIN1, YMAX1); f > 0) FEY1 = f;
    FEY2 = Factor(YMIN2, YMAX2);
    RecomputeHeld(kAxisLeft);
    RecomputeHeld(kAxisRight);
  }

  GRTOTEXT();
  TEXTTOGR();
  DRAWSQUARE(0, kSide, kSide, 0);
  GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
  MESGR(LEGENDE);
  CRPFLEC();
  for (int c = 1; c <= held; ++c) {
    for (int j = 4; j <= points(c) + 2; ++j) {
      if (YE[j][c] == 0 || YE[j - 1][c] == 0) continue;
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
  if (held > 0) DrawBars(4, points(EXNCOURBE) + 2, EXNCOURBE);
  MESGR(LEGENDE);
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

  const int runs = std::clamp<int>(NCR, 1, kMaxRuns);
  for (int r = 1; r <= runs && !sweep.aborted; ++r) {
    if (!OneRun(r)) {
      // A run that cannot start ends the simulation like an interruption.
      DropSet();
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
  ISUP = false;
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  return !sweep.aborted;
}

void TitrationSweep() {
  SweepCurves();
  MENUGRAPHSIM();
}

}  // namespace kx
