// The titration sweep as a computation: the added volume grows from 0 to
// the last volume of each run, the solver gives the composition at each
// point, and the chosen quantities of each point go into the columns of a
// curve store in physical and world units (the step control works on the
// world units). The step adapts to the slopes of the curves and to
// precipitates appearing or dissolving; families make runs with
// incremented constants. It writes only the tables it is given (the
// store, STRES, ACPT, the sweep and solver states, the axes) and tells its
// caller through SweepEvents where a screen draws or stops it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "titration/chemical_model.h"
#include "titration/curve_store.h"
#include "titration/solver.h"
#include "titration/solver_state.h"
#include "titration/species_names.h"

namespace kx {

// Plot species of the sweep: 1 hydrogen ion, 2 hydroxide, 2 + j the free
// form of constituent j, then NCT + 2 + s for solver species s.
constexpr int kMaxPlotSpecies = kMaxComponents + kMaxSpecies + 1;
constexpr int kMaxRuns = 19;

// How a recorded point was found.
constexpr byte kStepwise = 0;      // the solver's Newton iteration
constexpr byte kSecondMethod = 1;  // the second method after a failed stepwise solve
constexpr byte kClosedForm = 2;    // the volume of a pH, acid-base only
constexpr byte kRebuilt = 3;       // rebuilt from stored logs (a replay)

// Work state of the titration sweep, kept after it for the graph menu.
struct SweepState {
  // --- Plot selection (built once per simulation) -----------------------------
  integer nplot = 0;                                          // NCT + NS + 2
  Tab<Tab<bool, 1, 3>, 1, kMaxPlotSpecies> sel;               // plot species b chosen for slot a (1 left, 2 right, 3 x)
  Tab<double, 1, kMaxPlotSpecies> w;                          // weight of b in quantities 7, 8, 9 (from COEFF)
  Tab<integer, 1, kMaxPlotSpecies> slot;                      // CTNOM / CHESP number of b
  Tab<integer, 1, 2> slot_curves;                             // curves the y slot a adds to the set

  // --- Run in progress ------------------------------------------------------
  integer r = 0;                                  // current run, 1..NCR
  double v = 0;                                   // added volume, ml
  double dv = 0, dvmin = 0, dvmax = 0, dvprev = 0;  // current, smallest, largest step, step of the last point
  integer l = 0;                                  // row of the last recorded point (points from row 3)
  integer drawn = 0;                              // last row drawn
  bool closed_form = false;                       // acid-base only: the pH is stepped (PABSEUL, no buffer)
  double pH = 0, dpH = 0;                         // current pH and its step in that mode
  double start_pH = 0, end_pH = 0;
  bool out = false, xout = false, yout = false;   // a value fell outside the plot square (x axis, a y axis)
  integer test_threshold = 5;                     // iterations before the precipitate test runs each time
  integer iteration_limit = 50;                   // per solve outside the first solves
  Tab<double, 1, kMaxComponents> start_logs;      // solution of the first point, where the loop starts from
  bool aborted = false;                           // stopped by Esc (or a run that could not start)

  // --- Columns of each run, for readers of a family ---------------------------
  Tab<integer, 1, kMaxRuns> run_first, run_count;  // first column and number of curves of run r
  integer runs_done = 0;

  // --- How each row of the run in progress was solved ----------------------------
  byte last_method = 0;                            // of the last solve (kStepwise...)
  integer last_iterations = 0;
  Tab<byte, 1, 250> row_method;                    // of the point recorded at each row
  Tab<integer, 1, 250> row_iterations;
};


// What a sweep works on: the caller's tables.
struct SweepTables {
  ChemicalModel& model;
  SolverState& solver;
  SweepState& sweep;
  CurveStore& store;
  const CurveChoice& choice;
  Axes& axes;
  const SpeciesNameTable& names;  // CTNOM, for the curves' names
  bool& solve;                    // PBNOUV: solve the points (else replay STRES)
};

// Where the caller's screen comes in, in the order of a run.
class SweepEvents {
 public:
  virtual ~SweepEvents() = default;
  // Run r is about to solve its first point.
  virtual void RunStarting(int /*r*/) {}
  // The run's volumes: V0 or Vmax refused (and set back to 10 in the model).
  virtual void RunChecked(const RunCheck& /*check*/) {}
  // A solve changed the precipitates present (their names are shown).
  virtual void PrecipitatesChanged(const Tab<bool, 1, 6>& /*present*/) {}
  // The first run's automatic axes are in the tables (before: the ranges
  // held before them, XMIN XMAX YMIN1 YMAX1 YMIN2 YMAX2), before the first
  // point is recorded with them: the caller may merge or draw them.
  virtual void AxesChosen(int /*r*/, const double (&/*before*/)[6]) {}
  // The first point of run r is recorded.
  virtual void FirstPointRecorded(int /*r*/) {}
  // After each step of the point loop: the rows recorded since the last call.
  virtual void Stepped() {}
  // Run r is done (its columns counted in EXNCOURBE); with sweep.out, values
  // fell outside the square and the axes were widened (WidenAxes).
  virtual void RunEnded(int /*r*/) {}
};

// The charge a species name ends with: the sign, times a digit 2..4 just
// before it (KEPT: also when the digit belongs to the formula, NH4+ reads 4).
int ChargeFromName(std::string_view name);
// Conductance weights for slot s: marks in CHESP[.][s] the base forms, their
// protonated forms and the complexes, with COEFF the absolute charges
// (H+ 5, HO- 3).
void ConductanceWeights(const ChemicalModel& model, const SpeciesNameTable& names, CurveChoice& choice, int slot);

// World coordinate of an already ranged value, clamped onto the 20000 square.
integer ClampedWorld(double value, double min, double factor);
// 20000 / (max - min), 0 for an empty or infinite range.
double WorldFactor(double min, double max);

// The sweep's routines on one set of tables. Cheap to make: it holds
// references only.
class SweepComputation {
 public:
  explicit SweepComputation(const SweepTables& t, SweepEvents* events = nullptr);

  // Run r of the family (PrepareSimulation and the plot selection first
  // when r is 1). False when the run cannot be made (its volumes).
  bool Run(int r);
  // The set's columns are dropped without drawing anything (a run that cannot start).
  void DropSet();

  // The user's species choice (CHESP) and weights (COEFF) as plot species:
  // sweep.nplot, sel, w, slot. Needs the solver's species list.
  void BuildPlotSelection();
  // The curves of the set for the two y slots, in columns EXNCOURBE + 1 ..:
  // NBCOURBE, TYPECOURBE, NOMCOURBE and the header rows; at most 20 curves in
  // all. The set's columns are cleared first.
  void BuildCurveList();
  // Value of quantity q for plot species b and slot a at volume v, from the
  // current columns of the speciation table.
  double Quantity(int q, int b, int a, double v) const;
  // World coordinate of a value on axis 1 (x), 2 (left y) or 3 (right y):
  // values beyond the square by more than two units are stored on its edge and
  // raise sweep.out with xout or yout.
  integer WorldCoordinate(double value, int axis);
  // The point of the current solution at row l (3..250) and volume v: ACPT,
  // STRES and every curve of the set.
  void RecordPoint(int l, double v);
  // The abscissa and the values of the set's curves (in column order) of the
  // current solution at v, without the store; has[k] false where a value
  // does not exist (a constituent without total). curves is NBCOURBE long.
  void PointValues(double v, double& x, bool& has_x, double* values, bool* has);
  // Slope test on the last three points of the set at row sweep.l: the step
  // is quartered when it was too coarse, doubled when not. Returns false when
  // the precipitate check is on, the number of precipitates changed at this
  // point and the step is still above 16 smallest steps.
  bool StepControl(bool precipitate_check);
  // World coordinates of the held curves recomputed for a new range of one
  // axis (1 x, 2 left, 3 right); y values of 0 stand for "no value".
  void RecomputeHeld(int axis);
  // The axes widened to every held curve on the sides where values fell
  // outside (sweep.xout, yout), their factors and the held curves' world
  // coordinates recomputed. Run does it after a run with sweep.out.
  void WidenAxes();

 private:
  int SetFirst() const;
  int SetLast() const;
  const SpeciationEntry& E(int b) const;
  double Hydrogen() const;
  double Hydroxide() const;
  bool IsConstituent(int b) const;
  void SwapTableColumns();
  SolveResult SolvePoint(double v);
  Tab<double, 1, kMaxComponents> StoredLogs(int row) const;
  bool SpeciesQuantities() const;
  double LargestOverStates(int q, int a);
  std::pair<double, double> AtBothEnds(int q, int a);
  struct Range {
    double lo = 0, hi = 0;
  };
  Range SlotRange(int a);
  void Autoscale();
  void MovePointDown(int from);
  enum class Refinement { NonConvergence, PrecipitateChange };
  void Refine(Refinement kind);
  void FirstPointAndAxes(int r);
  void PointLoop();
  void Rebuild(double v, int row, bool into_previous);
  void SetFactors();

  ChemicalModel& model_;
  SolverState& sim_;
  SweepState& sweep;
  CurveStore& store_;
  const CurveChoice& choice_;
  Axes& axes_;
  const SpeciesNameTable& names_;
  bool& solve_;
  SweepEvents no_events_;
  SweepEvents& events_;
};

}  // namespace kx
