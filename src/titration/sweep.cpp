#include "titration/sweep.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kx {
namespace {

constexpr int kRows = 250;
constexpr int kCurves = 20;
constexpr int kSide = 20000;  // plot square, world units

enum Axis { kAxisX = 1, kAxisLeft = 2, kAxisRight = 3 };

}  // namespace

void ClearColumn(CurveStore& store, int c) {
  for (int r = 1; r <= 250; ++r) {
    store.XE[r][c] = 0;
    store.YE[r][c] = 0;
    store.XEI[r][c] = 0;
    store.YEI[r][c] = 0;
  }
}

int ChargeFromName(std::string_view name) {
  std::size_t end = name.find(' ');
  if (end == std::string_view::npos) end = name.size();
  if (end == 0) return 0;
  char sign = name[end - 1];
  int z = sign == '-' ? -1 : (sign == '+' ? 1 : 0);
  // KEPT: a digit 2..4 before the sign is the charge, also when it belongs
  // to the formula (NH4+ reads 4).
  if (end >= 2 && name[end - 2] >= '2' && name[end - 2] <= '4') z *= name[end - 2] - '0';
  return z;
}

void ConductanceWeights(const ChemicalModel& model, const SpeciesNameTable& names, CurveChoice& choice, int slot) {
  int nct = model.NCT < 0 ? 0 : (model.NCT > 6 ? 6 : model.NCT);
  for (int p = 1; p <= nct; ++p) {
    int base = 5 * p - 2;
    int z = ChargeFromName(names[base].view());
    choice.COEFF[base] = z;
    choice.CHESP[base][slot] = true;
    for (int q = 1; q <= 4; ++q)
      if (model.PPKA[p][q] != 0) {
        choice.COEFF[base + q] = z + q;
        choice.CHESP[base + q][slot] = true;
      }
  }
  for (int p = 1; p <= model.NCPLX && p <= 12; ++p) {
    if (model.PPKD[p] == 0) continue;
    choice.CHESP[32 + p][slot] = true;
    // A complex without a proton term sums from zero, not from a value
    // left in the table.
    choice.COEFF[32 + p] = 0;
    for (int q = 1; q <= nct + 1; ++q) {
      if (model.PXST[q][p] == 0) continue;
      if (q == 1)
        choice.COEFF[32 + p] = model.PXST[1][p];
      else
        choice.COEFF[32 + p] += model.PXST[q][p] * choice.COEFF[5 * (q - 1) - 2];  // times the charge of constituent q - 1
    }
  }
  for (int i = 1; i <= 44; ++i) choice.COEFF[i] = std::fabs(choice.COEFF[i]);
  choice.COEFF[1] = 5;  // H+
  choice.COEFF[2] = 3;  // HO-
}

SweepComputation::SweepComputation(const SweepTables& t, SweepEvents* events)
    : model_(t.model),
      sim_(t.solver),
      sweep(t.sweep),
      store_(t.store),
      choice_(t.choice),
      axes_(t.axes),
      names_(t.names),
      solve_(t.solve),
      events_(events != nullptr ? *events : no_events_) {}

// Columns of the set being computed.
int SweepComputation::SetFirst() const { return store_.EXNCOURBE + 1; }
int SweepComputation::SetLast() const { return std::min(store_.EXNCOURBE + store_.NBCOURBE, kCurves); }

// Plot species b >= 3 is entry b - 1 of the speciation table.
const SpeciationEntry& SweepComputation::E(int b) const { return sim_.speciation[b - 1]; }
double SweepComputation::Hydrogen() const { return sim_.speciation[1].conc; }
double SweepComputation::Hydroxide() const {
  double h = Hydrogen();
  return h > 1e-300 ? sim_.KW / h : 1.0;
}

bool SweepComputation::IsConstituent(int b) const { return b >= 3 && b <= model_.NCT + 2; }

// The table's current and previous columns exchanged: the quantities of
// the other state (end of the titration) are then read as the current ones.
void SweepComputation::SwapTableColumns() {
  for (SpeciationEntry& e : sim_.speciation) {
    std::swap(e.conc, e.prev_conc);
    std::swap(e.log, e.prev_log);
  }
}

// World coordinate of an already ranged value, clamped onto the square.
integer ClampedWorld(double value, double min, double factor) {
  double w = (value - min) * factor;
  if (!(w >= 0)) w = 0;  // also NaN
  if (w > kSide) w = kSide;
  return RoundInt(w);
}

double WorldFactor(double min, double max) {
  double range = max - min;
  if (!(range > 0) || !std::isfinite(range)) return 0;
  double f = kSide / range;
  return std::isfinite(f) ? f : 0;
}

SolveResult SweepComputation::SolvePoint(double v) {
  SolveOptions options;
  options.iteration_limit = sweep.iteration_limit;
  options.test_threshold = sweep.test_threshold;
  options.row = sweep.l;
  SolveResult res = kx::SolveAt(model_, sim_, v, options);
  sweep.last_method = res.second_method ? kSecondMethod : kStepwise;
  sweep.last_iterations = static_cast<integer>(res.iterations);
  if (res.names_changed) events_.PrecipitatesChanged(res.present);
  return res;
}

Tab<double, 1, kMaxComponents> SweepComputation::StoredLogs(int row) const {
  Tab<double, 1, kMaxComponents> logs;
  for (int i = 1; i <= sim_.NC; ++i) logs[i] = store_.STRES[row][i + 1];
  return logs;
}

// Some slot plots a quantity that needs the composition at both ends.
bool SweepComputation::SpeciesQuantities() const {
  for (int a = 1; a <= 3; ++a) {
    int q = choice_.CHCOURBE[a] % 20;
    if (q >= 3 && q <= 9) return true;
  }
  return false;
}

// Largest value of quantity q over both states and the species chosen for slot a.
double SweepComputation::LargestOverStates(int q, int a) {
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
std::pair<double, double> SweepComputation::AtBothEnds(int q, int a) {
  const double vmax = sim_.Vmax;
  double start = Quantity(q, 1, a, vmax / 1000);
  SwapTableColumns();
  double end = Quantity(q, 1, a, vmax);
  SwapTableColumns();
  return {start, end};
}

SweepComputation::Range SweepComputation::SlotRange(int a) {
  const SolverState& s = sim_;
  const int q = choice_.CHCOURBE[a] % 20;
  Range r;
  switch (q) {
    case 10: r.hi = s.Vmax; break;
    case 2: r.hi = 15; break;
    case 1: r.hi = 1; break;
    case 3:
    case 4: r.hi = LargestOverStates(q, a); break;
    case 5:
    case 6: {
      for (int j = 1; j <= model_.NCT; ++j) {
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

void SweepComputation::Autoscale() {
  const SolverState& s = sim_;
  axes_.XMIN = axes_.YMIN1 = axes_.YMIN2 = 0;
  axes_.YMAX1 = axes_.YMAX2 = 0;
  const int qx = choice_.CHCOURBE[3] % 20;
  switch (qx) {
    case 10: axes_.XMAX = s.Vmax; break;
    case 2: axes_.XMAX = 14; break;
    case 3:
    case 4:
    case 5:
    case 6: axes_.XMAX = LargestOverStates(qx, 3); break;
    case 7:
    case 8:
    case 9: {
      auto [start, end] = AtBothEnds(qx, 3);
      axes_.XMAX = std::max(start, end);
      break;
    }
    default: axes_.XMAX = 0; break;
  }
  const int c1 = choice_.CHCOURBE[1], c2 = choice_.CHCOURBE[2];
  Range r1 = SlotRange(1), r2 = SlotRange(2);
  auto put = [this](bool right, Range r) {
    (right ? axes_.YMIN2 : axes_.YMIN1) = r.lo;
    (right ? axes_.YMAX2 : axes_.YMAX1) = r.hi;
  };
  if (c1 != c2) {
    put(c1 >= 20, r1);
    if (c2 >= 1 && c2 <= 19) put(false, r2);
    if (c2 >= 20) put(true, r2);
  } else {
    put(c1 >= 20, Range{std::min(r1.lo, r2.lo), std::max(r1.hi, r2.hi)});
  }
}

// Moves a recorded point, with its solved variables, one row down.
void SweepComputation::MovePointDown(int from) {
  const int to = from + 1;
  for (int c = SetFirst(); c <= SetLast(); ++c) {
    store_.XE[to][c] = store_.XE[from][c];
    store_.YE[to][c] = store_.YE[from][c];
    store_.XEI[to][c] = store_.XEI[from][c];
    store_.YEI[to][c] = store_.YEI[from][c];
  }
  store_.STRES[to] = store_.STRES[from];
  sweep.row_method[to] = sweep.row_method[from];
  sweep.row_iterations[to] = sweep.row_iterations[from];
}

// Goes back to the last accepted point and steps again with small steps up
// to the volume that failed (N) or at which the precipitates changed (P).
void SweepComputation::Refine(Refinement kind) {
  SolverState& s = sim_;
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
    if (p) store_.ACPT[st.l + 1] = store_.ACPT[st.l];
    SolveResult res = SolvePoint(st.v);
    if (!res.converged()) {
      if (p) store_.ACPT[st.l + 1].fill(false);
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

// The set's columns are dropped without drawing anything (a run that cannot start).
void SweepComputation::DropSet() {
  for (int c = SetFirst(); c <= SetLast(); ++c) {
    ClearColumn(store_, c);
    store_.TYPECOURBE[c] = 0;
    store_.NOMCOURBE[c] = "";
  }
  store_.NBCOURBE = 0;
}

void SweepComputation::FirstPointAndAxes(int r) {
  SolverState& s = sim_;
  SweepState& st = sweep;
  events_.RunStarting(r);
  for (SpeciationEntry& e : s.speciation) e = SpeciationEntry{};
  if (solve_) {
    if ((r == 1 && SpeciesQuantities()) || st.closed_form) {
      st.v = s.Vmax;
      s.init = true;
      SolvePoint(st.v);  // the end state goes to the table's previous columns
    }
    st.v = st.dvmin;
    s.init = true;
    SolvePoint(st.v);
    st.start_logs = s.L;
    if (st.closed_form) {
      st.start_pH = -s.speciation[1].log;
      st.end_pH = -s.speciation[1].prev_log;
      st.dpH = (st.end_pH - st.start_pH) / 150;
    }
  } else {
    // KEPT: the end state is read from row 244 at the latest.
    int b = 5;
    while (store_.STRES[b + 1][1] != 0 && b + 1 != 245) ++b;
    Rebuild(store_.STRES[b][1], b, true);
    st.v = store_.STRES[3][1];
    for (int p = 1; p <= 6; ++p) s.present[p] = store_.ACPT[3][p];
    Rebuild(st.v, 3, false);
  }
  double old[6] = {axes_.XMIN, axes_.XMAX, axes_.YMIN1, axes_.YMAX1, axes_.YMIN2, axes_.YMAX2};
  if (r == 1) Autoscale();
  events_.AxesChosen(r, old);
  SetFactors();
  st.l = 3;
  RecordPoint(st.l, st.v);
}

void SweepComputation::PointLoop() {
  SolverState& s = sim_;
  SweepState& st = sweep;
  while (st.v < s.Vmax - st.dvmin && st.l < kRows) {
    st.iteration_limit = 50;
    if (solve_) {
      st.v += st.dv;
      st.dvprev = st.dv;
      if (st.v > s.Vmax) st.v = s.Vmax;
      if (st.closed_form) {
        st.pH += st.dpH;
        ClosedFormResult cf = kx::ClosedForm(model_, sim_, st.pH);
        sweep.last_method = kClosedForm;
        sweep.last_iterations = 0;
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
      if (store_.STRES[st.l + 1][1] == 0) break;
      ++st.l;
      st.v = store_.STRES[st.l][1];
      for (int p = 1; p <= 6; ++p) s.present[p] = store_.ACPT[st.l][p];
      Rebuild(st.v, st.l, false);
      RecordPoint(st.l, st.v);
    }
    events_.Stepped();
  }
}

// Run r of the family. False when the run cannot be made (its volumes).
bool SweepComputation::Run(int r) {
  SolverState& s = sim_;
  SweepState& st = sweep;
  st.r = static_cast<integer>(r);
  st.out = st.xout = st.yout = false;
  if (r == 1) {
    kx::PrepareSimulation(model_, sim_);
    BuildPlotSelection();
  }
  RunCheck check = kx::PrepareRun(model_, sim_, r);
  events_.RunChecked(check);
  // A run without volume to add (or to add it to) has no points at all.
  if (!check.ok || !(s.Vmax > 0)) return false;
  BuildCurveList();
  st.run_first[r] = static_cast<integer>(SetFirst());
  st.run_count[r] = store_.NBCOURBE;
  st.closed_form = model_.PABSEUL && !model_.TAMPON;  // the closed form knows no buffer
  if (solve_) {
    for (int i = 1; i <= kRows; ++i) {
      store_.STRES[i].fill(0);
      store_.ACPT[i].fill(false);  // stale flags would count in the numbering
    }
  }
  // KEPT: the steps come from the global VM, also for runs whose Vmax differs.
  const double a = model_.VM / 64;
  st.dv = a / 2;
  st.dvmin = a / 256;
  st.dvmax = a / 2 + st.dvmin;

  FirstPointAndAxes(r);
  events_.FirstPointRecorded(r);

  st.drawn = 3;
  st.l = 3;
  s.init = false;
  st.test_threshold = 5;
  st.v = 0;
  st.dv = 16 * st.dvmin;
  if (st.closed_form) st.pH = st.start_pH;
  if (solve_) s.L = st.start_logs;

  PointLoop();
  // The screen draws the rows as they come (drawn follows); without one
  // the run still has every row it recorded.
  st.drawn = static_cast<integer>(std::max<int>(st.drawn, std::min<int>(st.l, kRows)));

  for (int c = SetFirst(); c <= SetLast(); ++c) store_.YEI[2][c] = static_cast<integer>(st.drawn - 2);
  store_.EXNCOURBE = static_cast<integer>(store_.EXNCOURBE + store_.NBCOURBE);
  st.runs_done = static_cast<integer>(r);
  if (st.out) WidenAxes();
  events_.RunEnded(r);
  return true;
}

void SweepComputation::BuildPlotSelection() {
  const SolverState& s = sim_;
  SweepState& st = sweep;
  st.nplot = static_cast<integer>(model_.NCT + s.NS + 2);
  for (int b = 1; b <= kMaxPlotSpecies; ++b) {
    st.sel[b].fill(false);
    st.w[b] = 0;
    st.slot[b] = 0;
  }
  st.slot[1] = 1;
  st.slot[2] = 2;
  for (int j = 1; j <= model_.NCT; ++j) st.slot[j + 2] = static_cast<integer>(5 * j - 2);
  // The solver's species in its order: the protonated forms of each
  // constituent (the p-th carries p protons and has the name slot 5j-2+p,
  // as the names are given), then the complexes.
  int sp = 0;
  for (int j = 1; j <= model_.NCT; ++j) {
    int protons = 0;
    for (int n = model_.PNPK[j]; n >= 1; --n) {
      if (!(model_.PPKA[j][n] > 0)) continue;
      ++sp;
      ++protons;
      st.slot[model_.NCT + 2 + sp] = static_cast<integer>(5 * j - 2 + protons);
    }
  }
  for (int k = 1; k <= model_.NCPLX; ++k) st.slot[model_.NCT + 2 + ++sp] = static_cast<integer>(32 + k);
  for (int b = 1; b <= st.nplot; ++b) {
    const int slot = st.slot[b];
    if (slot < 1 || slot > 44) continue;
    for (int a = 1; a <= 3; ++a) st.sel[b][a] = choice_.CHESP[slot][a];
    st.w[b] = choice_.COEFF[slot];
  }
}

void SweepComputation::BuildCurveList() {
  const SolverState& s = sim_;
  SweepState& st = sweep;
  store_.NBCOURBE = 0;
  for (int c = store_.EXNCOURBE + 1; c <= kCurves; ++c) {
    store_.TYPECOURBE[c] = 0;
    store_.NOMCOURBE[c] = "";
  }
  auto add = [this](byte code, const ST20& name) {
    if (store_.EXNCOURBE + store_.NBCOURBE >= kCurves) return;
    ++store_.NBCOURBE;
    const int c = store_.EXNCOURBE + store_.NBCOURBE;
    store_.TYPECOURBE[c] = code;
    store_.NOMCOURBE[c] = name;
  };
  auto name_of = [&](int b) { return names_[st.slot[b]]; };
  // Curves follow the plot species, so that each value recorded for a slot
  // finds its own column.
  for (int a = 1; a <= 2; ++a) {
    const byte code = choice_.CHCOURBE[a];
    const int before = store_.NBCOURBE;
    switch (code % 20) {
      case 1:
        for (int j = 1; j <= model_.NCT; ++j) {
          if (!st.sel[j + 2][a]) continue;
          add(code, name_of(j + 2));
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[model_.NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0) add(code, name_of(model_.NCT + 2 + sp));
        }
        break;
      case 3:
      case 4:
        for (int b = 1; b <= st.nplot; ++b)
          if (st.sel[b][a]) add(code, name_of(b));
        break;
      case 5:
      case 6:
        for (int j = 1; j <= model_.NCT; ++j)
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
    st.slot_curves[a] = static_cast<integer>(store_.NBCOURBE - before);
  }
  for (int c = SetFirst(); c <= SetLast(); ++c) {
    // Columns above EXNCOURBE are meant to be clear; the curve tools may
    // leave values in them, so they are made so here.
    ClearColumn(store_, c);
    store_.XEI[1][c] = 0;
    store_.XEI[2][c] = choice_.CHCOURBE[3];
    store_.YEI[1][c] = store_.TYPECOURBE[c];
  }
}

double SweepComputation::Quantity(int q, int b, int a, double v) const {
  const SolverState& s = sim_;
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
      if (b == 2) return model_.PKI + s.speciation[1].log;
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
      double sum = choice_.COEFF[45] + choice_.COEFF[1] * Hydrogen() + choice_.COEFF[2] * Hydroxide();
      for (int k = 3; k <= st.nplot; ++k)
        if (st.sel[k][a]) sum += st.w[k] * E(k).conc;
      if (q == 9) sum = model_.VO != 0 ? sum * (v + model_.VO) / (20 * model_.VO) : 0;
      return sum;
    }
    case 8: {
      const double oh = Hydroxide();
      double sum = choice_.COEFF[45] + choice_.COEFF[1] * s.speciation[1].log + choice_.COEFF[2] * (oh > 0 ? std::log10(oh) : 0);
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

integer SweepComputation::WorldCoordinate(double value, int axis) {
  double min, factor;
  switch (axis) {
    case kAxisX: min = axes_.XMIN, factor = axes_.FEX; break;
    case kAxisLeft: min = axes_.YMIN1, factor = axes_.FEY1; break;
    default: min = axes_.YMIN2, factor = axes_.FEY2; break;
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

void SweepComputation::RecordPoint(int l, double v) {
  const SolverState& s = sim_;
  const SweepState& st = sweep;
  if (l < 3 || l > kRows) return;
  for (int p = 1; p <= 6; ++p) store_.ACPT[l][p] = s.present[p];
  sweep.row_method[l] = sweep.last_method;
  sweep.row_iterations[l] = sweep.last_iterations;
  store_.STRES[l][1] = v;
  for (int i = 1; i <= s.NC; ++i) store_.STRES[l][i + 1] = s.speciation[i].log;

  const int first = SetFirst(), last = SetLast();
  // Abscissa.
  const int qx = choice_.CHCOURBE[3];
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
      store_.XE[l][c] = x;
      store_.XEI[l][c] = wx;
    }
  }

  // Ordinates, column after column in the order of the curve list.
  int c = first;
  for (int a = 1; a <= 2; ++a) {
    const int code = choice_.CHCOURBE[a];
    const bool right = code > 19;
    const int axis = right ? kAxisRight : kAxisLeft;
    if (!((right ? axes_.FEY2 : axes_.FEY1) > 0)) {
      c += st.slot_curves[a];  // nothing stored, but the next slot keeps its own columns
      continue;
    }
    auto put = [&](double y) {
      if (c <= last) {
        store_.YE[l][c] = y;
        store_.YEI[l][c] = WorldCoordinate(y, axis);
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
        for (int j = 1; j <= model_.NCT; ++j) {
          if (!st.sel[j + 2][a]) continue;
          const double tot = s.TOT[j + 1];
          int forms = 1;
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[model_.NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0) ++forms;
          if (!(tot > 0)) {
            c += forms;  // no total here: this constituent's columns are left as they are
            continue;
          }
          put(s.speciation[j + 1].conc / tot);
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[model_.NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0)
              put(s.MS[j + 1][sp] * s.speciation[s.NC + sp].conc / tot);
        }
        break;
      case 5:
      case 6:
        for (int j = 1; j <= model_.NCT; ++j)
          if (st.sel[j + 2][a]) put(Quantity(q, j + 2, a, v));
        break;
      default:
        break;
    }
  }
}

void SweepComputation::PointValues(double v, double& x, bool& has_x, double* values, bool* has) {
  const SolverState& s = sim_;
  const SweepState& st = sweep;
  const int qx = choice_.CHCOURBE[3];
  has_x = false;
  x = 0;
  if (qx == 2 || (qx >= 7 && qx <= 10)) {
    x = Quantity(qx, 1, 3, v);
    has_x = true;
  } else if (qx >= 3 && qx <= 6) {
    for (int b = 1; b <= st.nplot && !has_x; ++b) {
      if (!st.sel[b][3] || ((qx == 5 || qx == 6) && !IsConstituent(b))) continue;
      x = Quantity(qx, b, 3, v);
      has_x = true;
    }
  }
  // The same columns, in the same order, as RecordPoint fills.
  const int count = store_.NBCOURBE;
  int c = 0;
  auto put = [&](double y, bool exists) {
    if (c < count) {
      values[c] = y;
      has[c] = exists;
    }
    ++c;
  };
  for (int a = 1; a <= 2; ++a) {
    const int q = choice_.CHCOURBE[a] % 20;
    switch (q) {
      case 2:
      case 7:
      case 8:
      case 9:
      case 10:
        put(Quantity(q, 1, a, v), true);
        break;
      case 3:
      case 4:
        for (int b = 1; b <= st.nplot; ++b)
          if (st.sel[b][a]) put(Quantity(q, b, a, v), true);
        break;
      case 1:
        for (int j = 1; j <= model_.NCT; ++j) {
          if (!st.sel[j + 2][a]) continue;
          const double tot = s.TOT[j + 1];
          put(tot > 0 ? s.speciation[j + 1].conc / tot : 0, tot > 0);
          for (int sp = 1; sp <= s.NS; ++sp)
            if (st.sel[model_.NCT + 2 + sp][a] && s.MS[j + 1][sp] > 0)
              put(tot > 0 ? s.MS[j + 1][sp] * s.speciation[s.NC + sp].conc / tot : 0, tot > 0);
        }
        break;
      case 5:
      case 6:
        for (int j = 1; j <= model_.NCT; ++j)
          if (st.sel[j + 2][a]) put(Quantity(q, j + 2, a, v), true);
        break;
      default:
        break;
    }
  }
}

// World coordinates of the held curves recomputed for a new range of one
// axis; y values of 0 stand for "no value", as the rescale tool has it.
void SweepComputation::RecomputeHeld(int axis) {
  const int held = std::clamp<int>(store_.EXNCOURBE, 0, kCurves);
  for (int c = 1; c <= held; ++c) {
    const int n = std::clamp<int>(store_.YEI[2][c], 0, kRows - 2);
    if (axis == kAxisX) {
      for (int r = 3; r <= n + 2; ++r) store_.XEI[r][c] = ClampedWorld(store_.XE[r][c], axes_.XMIN, axes_.FEX);
      continue;
    }
    const bool right = store_.TYPECOURBE[c] > 19;
    if (right != (axis == kAxisRight)) continue;
    const double min = right ? axes_.YMIN2 : axes_.YMIN1;
    const double fe = right ? axes_.FEY2 : axes_.FEY1;
    for (int r = 3; r <= n + 2; ++r)
      if (store_.YE[r][c] != 0) store_.YEI[r][c] = ClampedWorld(store_.YE[r][c], min, fe);
  }
}

// After a run with values outside the square: the axes widened to every
// held curve, their factors and the world coordinates of the held curves
// recomputed.
void SweepComputation::WidenAxes() {
  const SweepState& st = sweep;
  const int held = std::clamp<int>(store_.EXNCOURBE, 0, kCurves);
  auto points = [this](int c) { return std::clamp<int>(store_.YEI[2][c], 0, kRows - 2); };
  if (st.xout) {
    for (int c = 1; c <= held; ++c)
      for (int r = 3; r <= points(c) + 2; ++r)
        if (std::isfinite(store_.XE[r][c])) {
          axes_.XMIN = std::min(axes_.XMIN, store_.XE[r][c]);
          axes_.XMAX = std::max(axes_.XMAX, store_.XE[r][c]);
        }
    if (double f = WorldFactor(axes_.XMIN, axes_.XMAX); f > 0) axes_.FEX = f;
    RecomputeHeld(kAxisX);
  }
  if (st.yout) {
    for (int c = 1; c <= held; ++c) {
      const bool right = store_.TYPECOURBE[c] > 19;
      double& lo = right ? axes_.YMIN2 : axes_.YMIN1;
      double& hi = right ? axes_.YMAX2 : axes_.YMAX1;
      for (int r = 3; r <= points(c) + 2; ++r)
        if (std::isfinite(store_.YE[r][c])) {
          lo = std::min(lo, store_.YE[r][c]);
          hi = std::max(hi, store_.YE[r][c]);
        }
    }
    // An empty range keeps its factor instead of dividing by zero.
    if (double f = WorldFactor(axes_.YMIN1, axes_.YMAX1); f > 0) axes_.FEY1 = f;
    axes_.FEY2 = WorldFactor(axes_.YMIN2, axes_.YMAX2);
    RecomputeHeld(kAxisLeft);
    RecomputeHeld(kAxisRight);
  }
}

bool SweepComputation::StepControl(bool precipitate_check) {
  const SolverState& s = sim_;
  SweepState& st = sweep;
  const int l = st.l;
  bool coarse = false;
  if (store_.NBCOURBE > 0 && l >= 5 && l <= kRows) {
    const int c = SetLast();
    const double dx1 = (store_.XE[l][c] - store_.XE[l - 1][c]) * axes_.FEX;
    const double dx2 = (store_.XE[l - 1][c] - store_.XE[l - 2][c]) * axes_.FEX;
    if (dx1 != 0 && dx2 != 0) {
      for (int i = SetFirst(); i <= c && !coarse; ++i) {
        const int y = store_.YEI[l][i];
        if (!(y > 2 && y < kSide - 2)) continue;
        const double dy2 = store_.YEI[l - 1][i] - store_.YEI[l - 2][i];
        if (!(std::fabs(dy2) > 4)) continue;
        const double s1 = (store_.YEI[l][i] - store_.YEI[l - 1][i]) / dx1;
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

// The world factors of the ranges in use, as the graduation of the axes
// sets them (a screen that graduates them has done the same already): an
// empty range keeps the factor it had, except the right axis's.
void SweepComputation::SetFactors() {
  if (double f = WorldFactor(axes_.XMIN, axes_.XMAX); f > 0) axes_.FEX = f;
  if (double f = WorldFactor(axes_.YMIN1, axes_.YMAX1); f > 0) axes_.FEY1 = f;
  axes_.FEY2 = WorldFactor(axes_.YMIN2, axes_.YMAX2);
}

// The point of the stored row at v from its logs, no iteration.
void SweepComputation::Rebuild(double v, int row, bool into_previous) {
  kx::RebuildFromLogs(model_, sim_, v, StoredLogs(row), into_previous);
  sweep.last_method = kRebuilt;
  sweep.last_iterations = 0;
}

}  // namespace kx
