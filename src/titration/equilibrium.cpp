#include "titration/equilibrium.h"

#include <cmath>

#include "titration/exp10.h"

namespace kx {
namespace {

constexpr double kLn10 = 2.302585092994045684;
constexpr int kMaxVars = kMaxComponents;
constexpr int kMaxSolids = 6;
constexpr int kMaxRows = kMaxVars + kMaxSolids;

// A Newton step below this ends the iteration over a set: the balances are
// then met to about ln 10 times as much, relative to their largest term.
constexpr double kTolStep = 1e-11;  // decades
constexpr int kIterationLimit = 400;
// A warm start that has not converged by then starts again from scratch.
constexpr int kWarmIterationLimit = 100;
// A whole Newton step at most this long (decades) may end the iteration
// when the balances with its amounts are met at the point it reaches
// (relative to their largest terms) and the set's conditions too.
constexpr double kEarlyEndStep = 1e-2;
constexpr double kEarlyBalance = 1e-11;
constexpr double kEarlyCondition = 1e-12;
// A precipitate of the set whose amount, relative to the terms of its
// balances, is below kEarlyDropAmount at a step at most kEarlyDropStep long
// is dropped before the minimum over the set is reached.
constexpr double kEarlyDropStep = 1e-2;
constexpr double kEarlyDropAmount = -1e-6;
// A step along which the slope of the function has come up to this
// fraction of its start is long enough.
constexpr double kCurvature = 0.1;
// A precipitate this close to saturation at a warm start (decades) starts
// in the set: the stepwise method accepts a point at 1e-7 of it.
constexpr double kSaturatedAtStart = 1e-6;
// Saturation index allowed outside the set at the end of a warm start.
constexpr double kFeasibleEnd = 1e-10;

// The problem in compact form: variables are the logs of the components
// solved (comp[k]); the others keep a fixed log (0 when off, the buffer pH
// for the proton).
struct Problem {
  const SolverState* s = nullptr;
  const ChemicalModel* model = nullptr;
  int m = 0;                      // variables
  int comp[kMaxVars] = {};        // component of each variable
  int var_of[kMaxComponents + 1] = {};  // variable of each component, -1 if fixed
  double fixed[kMaxComponents + 1] = {};
  int proton = -1;                // variable of the proton, -1 with the buffer
  int nsp = 0;                    // species in use
  int sp_index[kMaxSpecies] = {};
  double lb[kMaxSpecies] = {};    // log constant with the fixed components folded in
  int ms[kMaxSpecies][kMaxVars] = {};
  // The non-zero coefficients of each species: its variables and their coefficients.
  int sp_terms[kMaxSpecies] = {};
  int sp_var[kMaxSpecies][kMaxVars] = {};
  double sp_coef[kMaxSpecies][kMaxVars] = {};
  int nq = 0;                     // candidate precipitates
  int p_index[kMaxSolids] = {};
  int a[kMaxSolids][kMaxVars] = {};
  double c[kMaxSolids] = {};      // saturation index = c + a.x
  double tot[kMaxVars] = {};
  double log_kw = 0;
};

struct Eval {
  double conc[kMaxVars] = {};
  double cs[kMaxSpecies] = {};
  double oh = 0;
  double r[kMaxVars] = {};   // balances, without the precipitated amounts
  double sc[kMaxVars] = {};  // largest terms of each balance
  double g[kMaxSolids] = {};
};

bool Build(Problem& pb) {
  const SolverState& s = *pb.s;
  const ChemicalModel& model = *pb.model;
  const int nc = s.NC;
  pb.log_kw = std::log10(s.KW);
  for (int i = 1; i <= nc; ++i) {
    pb.var_of[i] = -1;
    if (s.off[i] || (i == 1 && model.TAMPON)) {
      pb.fixed[i] = i == 1 ? -model.PHTAMPON : 0.0;
      continue;
    }
    pb.var_of[i] = pb.m;
    pb.comp[pb.m] = i;
    pb.tot[pb.m] = s.TOT[i];
    if (i == 1) pb.proton = pb.m;
    ++pb.m;
  }
  for (int sp = 1; sp <= s.NS; ++sp) {
    if (!s.on[sp]) continue;
    int q = pb.nsp++;
    pb.sp_index[q] = sp;
    double lb = s.LB[sp];
    for (int i = 1; i <= nc; ++i) {
      int coef = s.MS[i][sp];
      if (coef == 0) continue;
      if (pb.var_of[i] >= 0)
        pb.ms[q][pb.var_of[i]] = coef;
      else
        lb += coef * pb.fixed[i];
    }
    pb.lb[q] = lb;
    for (int k = 0; k < pb.m; ++k) {
      if (pb.ms[q][k] == 0) continue;
      const int t = pb.sp_terms[q]++;
      pb.sp_var[q][t] = k;
      pb.sp_coef[q][t] = pb.ms[q][k];
    }
  }
  for (int p = 1; p <= model.NPR; ++p) {
    // As in the presence test: a precipitate of nothing, or with a component
    // that has no amount, never forms (a constant of 0 is a real solid).
    bool any = false, usable = true;
    double cst = s.LKS[p];
    int coefs[kMaxVars] = {};
    for (int i = 1; i <= nc; ++i) {
      int coef = model.PXPR[i][p];
      if (coef == 0) continue;
      any = true;
      if (i >= 2 && s.off[i]) usable = false;
      if (pb.var_of[i] >= 0)
        coefs[pb.var_of[i]] = coef;
      else
        cst += coef * pb.fixed[i];
    }
    if (!any || !usable) continue;
    int q = pb.nq++;
    pb.p_index[q] = p;
    pb.c[q] = cst;
    for (int k = 0; k < pb.m; ++k) pb.a[q][k] = coefs[k];
  }
  return true;
}

double SatIndex(const Problem& pb, int q, const double* x) {
  double g = pb.c[q];
  for (int k = 0; k < pb.m; ++k) g += pb.a[q][k] * x[k];
  return g;
}

// Concentrations, balances (without the precipitated amounts) and
// saturation indices at x.
void Evaluate(const Problem& pb, const double* x, Eval& e) {
  for (int k = 0; k < pb.m; ++k) {
    e.conc[k] = Exp10(x[k] < 300 ? x[k] : 300);
    e.r[k] = pb.tot[k] - e.conc[k];
    e.sc[k] = std::fabs(pb.tot[k]) + e.conc[k];
  }
  for (int q = 0; q < pb.nsp; ++q) {
    const int terms = pb.sp_terms[q];
    const int* var = pb.sp_var[q];
    const double* coef = pb.sp_coef[q];
    double ls = pb.lb[q];
    for (int t = 0; t < terms; ++t) ls += coef[t] * x[var[t]];
    double cs = Exp10(ls < 300 ? ls : 300);
    e.cs[q] = cs;
    for (int t = 0; t < terms; ++t) {
      e.r[var[t]] -= coef[t] * cs;
      e.sc[var[t]] += std::fabs(coef[t]) * cs;
    }
  }
  if (pb.proton >= 0) {
    const double loh = pb.log_kw - x[pb.proton];
    e.oh = Exp10(loh < 300 ? loh : 300);
    e.r[pb.proton] += e.oh;
    e.sc[pb.proton] += e.oh;
  }
  for (int q = 0; q < pb.nq; ++q) e.g[q] = SatIndex(pb, q, x);
  for (int k = 0; k < pb.m; ++k)
    if (!(e.sc[k] > 0)) e.sc[k] = 1e-300;
}

// -dF/dalpha along dx without the precipitated amounts: the balances dotted
// with the step (the amounts drop out, dx keeping the set's conditions).
double Slope(const Problem& pb, const Eval& e, const double* dx) {
  double sum = 0;
  for (int k = 0; k < pb.m; ++k) sum += e.r[k] * dx[k];
  return sum;
}

// Whether the balances less the amounts n of the set are within rel of
// their largest terms and the set's conditions within tol_g.
bool BalancesMet(const Problem& pb, const Eval& e, const bool* set, const double* n, double rel, double tol_g) {
  for (int q = 0; q < pb.nq; ++q)
    if (set[q] && !(std::fabs(e.g[q]) <= tol_g)) return false;
  for (int k = 0; k < pb.m; ++k) {
    double r = e.r[k];
    for (int q = 0; q < pb.nq; ++q)
      if (set[q]) r -= pb.a[q][k] * n[q];
    if (!(std::fabs(r) <= rel * e.sc[k])) return false;
  }
  return true;
}


// Gaussian elimination with row equilibration and partial pivoting.
bool SolveLinear(int n, double a[kMaxRows][kMaxRows], double* b, double* x) {
  for (int i = 0; i < n; ++i) {
    double big = 0;
    for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    if (!(big > 0)) return false;
    for (int j = 0; j < n; ++j) a[i][j] /= big;
    b[i] /= big;
  }
  for (int k = 0; k < n; ++k) {
    int r = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[r][k])) r = i;
    if (!(std::fabs(a[r][k]) > 1e-14)) return false;  // rows are equilibrated
    if (r != k) {
      for (int j = 0; j < n; ++j) std::swap(a[k][j], a[r][j]);
      std::swap(b[k], b[r]);
    }
    for (int i = k + 1; i < n; ++i) {
      double f = a[i][k] / a[k][k];
      if (f == 0) continue;
      for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    double sum = b[k];
    for (int j = k + 1; j < n; ++j) sum -= a[k][j] * x[j];
    x[k] = sum / a[k][k];
    if (!std::isfinite(x[k])) return false;
  }
  return true;
}

// The Hessian H = ln 10 B'B, B stacking one row per free component,
// species and hydroxide (its coefficients times the square root of its
// concentration), is factored as B = QR rather than formed: forming it
// loses a free concentration far below a species that holds most of its
// component (the rows of two such components become equal), while the
// factors keep it down to the square root of the rounding error. Columns
// are scaled to unit norm first; a pivot still below 1e-15 of the largest
// is raised to that, which keeps the step a descent direction.
struct Factor {
  int m = 0;
  long double r[kMaxVars][kMaxVars] = {};
  long double scale[kMaxVars] = {};
};

// With a basis z of nz directions, the factors are those of Z'HZ, the
// Hessian along those directions (B Z factored the same way).
bool FactorHessian(const Problem& pb, const Eval& e, Factor& f, const double (*z)[kMaxVars] = nullptr,
                   int nz = 0) {
  constexpr int kRows = kMaxVars + kMaxSpecies + 1;
  long double b[kRows][kMaxVars];
  int rows = 0;
  const int m = z ? nz : pb.m;
  // Row of B for a free component, a species and the hydroxide, times Z
  // when given: each has a few non-zero coefficients.
  for (int k = 0; k < pb.m; ++k) {
    const long double w = std::sqrt(static_cast<long double>(e.conc[k]));
    long double* row = b[rows++];
    if (z) {
      for (int j = 0; j < m; ++j) row[j] = w * z[j][k];
    } else {
      for (int j = 0; j < m; ++j) row[j] = 0;
      row[k] = w;
    }
  }
  for (int q = 0; q < pb.nsp; ++q) {
    const long double w = std::sqrt(static_cast<long double>(e.cs[q]));
    if (w == 0) continue;
    long double* row = b[rows++];
    const int terms = pb.sp_terms[q];
    const int* var = pb.sp_var[q];
    const double* coef = pb.sp_coef[q];
    if (z) {
      for (int j = 0; j < m; ++j) {
        long double sum = 0;
        for (int t = 0; t < terms; ++t) sum += coef[t] * z[j][var[t]];
        row[j] = w * sum;
      }
    } else {
      for (int j = 0; j < m; ++j) row[j] = 0;
      for (int t = 0; t < terms; ++t) row[var[t]] = coef[t] * w;
    }
  }
  if (pb.proton >= 0) {
    const long double w = -std::sqrt(static_cast<long double>(e.oh));
    long double* row = b[rows++];
    if (z) {
      for (int j = 0; j < m; ++j) row[j] = w * z[j][pb.proton];
    } else {
      for (int j = 0; j < m; ++j) row[j] = 0;
      row[pb.proton] = w;
    }
  }
  f.m = m;
  for (int k = 0; k < m; ++k) {
    long double sum = 0;
    for (int i = 0; i < rows; ++i) sum += b[i][k] * b[i][k];
    long double norm = std::sqrt(sum);
    if (!(norm > 0) || !std::isfinite(norm)) return false;
    f.scale[k] = norm;
    for (int i = 0; i < rows; ++i) b[i][k] /= norm;
  }
  // Householder QR.
  for (int k = 0; k < m; ++k) {
    long double sum = 0;
    for (int i = k; i < rows; ++i) sum += b[i][k] * b[i][k];
    long double alpha = std::sqrt(sum);
    if (b[k][k] > 0) alpha = -alpha;
    long double v0 = b[k][k] - alpha;
    long double vnorm2 = sum - b[k][k] * b[k][k] + v0 * v0;
    if (vnorm2 > 0) {
      for (int j = k + 1; j < m; ++j) {
        long double dot = v0 * b[k][j];
        for (int i = k + 1; i < rows; ++i) dot += b[i][k] * b[i][j];
        long double c = 2 * dot / vnorm2;
        b[k][j] -= c * v0;
        for (int i = k + 1; i < rows; ++i) b[i][j] -= c * b[i][k];
      }
    }
    b[k][k] = alpha;
  }
  long double largest = 0;
  for (int k = 0; k < m; ++k) largest = std::fmax(largest, std::fabs(b[k][k]));
  if (!(largest > 0)) return false;
  for (int k = 0; k < m; ++k) {
    for (int j = 0; j < m; ++j) f.r[k][j] = j >= k ? b[k][j] : 0;
    if (std::fabs(f.r[k][k]) < 1e-18L * largest) f.r[k][k] = 1e-18L * largest;
  }
  return true;
}

// x = H^-1 rhs.
void SolveHessian(const Factor& f, const double* rhs, double* x) {
  const int m = f.m;
  long double y[kMaxVars];
  for (int k = 0; k < m; ++k) y[k] = rhs[k] / f.scale[k] / kLn10;
  // R'R z = y: forward with R', back with R.
  for (int k = 0; k < m; ++k) {
    long double sum = y[k];
    for (int j = 0; j < k; ++j) sum -= f.r[j][k] * y[j];
    y[k] = sum / f.r[k][k];
  }
  for (int k = m - 1; k >= 0; --k) {
    long double sum = y[k];
    for (int j = k + 1; j < m; ++j) sum -= f.r[k][j] * y[j];
    y[k] = sum / f.r[k][k];
  }
  for (int k = 0; k < m; ++k) x[k] = static_cast<double>(y[k] / f.scale[k]);
}

// Newton step of the set (see above). Without precipitates, dx = H^-1 R.
// With them (x already on their conditions, see Project) the step stays on
// the conditions: dx = Z dy over an orthonormal basis Z of the directions
// they leave free, (Z'HZ) dy = Z'R, factored like H itself; the amounts n
// are then the least-squares solution of A'n = R - H dx.
bool NewtonStep(const Problem& pb, const Eval& e, const bool* set, double* dx, double* n) {
  int members[kMaxSolids];
  int ns = 0;
  for (int q = 0; q < pb.nq; ++q) {
    n[q] = 0;
    if (set[q]) members[ns++] = q;
  }
  const int m = pb.m;
  Factor f;
  if (ns == 0) {
    if (!FactorHessian(pb, e, f)) return false;
    SolveHessian(f, e.r, dx);
    for (int k = 0; k < m; ++k)
      if (!std::isfinite(dx[k])) return false;
    return true;
  }
  // Orthonormal rows of A, then the unit vectors less their parts along
  // those and the directions already kept.
  double basis[kMaxVars + kMaxSolids][kMaxVars];
  int nb = 0;
  auto orthogonalise = [&](double* v) {
    for (int pass = 0; pass < 2; ++pass)
      for (int b = 0; b < nb; ++b) {
        double dot = 0;
        for (int k = 0; k < m; ++k) dot += v[k] * basis[b][k];
        for (int k = 0; k < m; ++k) v[k] -= dot * basis[b][k];
      }
    double norm = 0;
    for (int k = 0; k < m; ++k) norm += v[k] * v[k];
    return std::sqrt(norm);
  };
  for (int s = 0; s < ns; ++s) {
    double v[kMaxVars];
    double size = 0;
    for (int k = 0; k < m; ++k) {
      v[k] = pb.a[members[s]][k];
      size += v[k] * v[k];
    }
    double norm = orthogonalise(v);
    if (!(norm > 1e-9 * std::sqrt(size))) return false;
    for (int k = 0; k < m; ++k) basis[nb][k] = v[k] / norm;
    ++nb;
  }
  const int first_free = nb;
  for (int unit = 0; unit < m && nb < m; ++unit) {
    double v[kMaxVars] = {};
    v[unit] = 1;
    double norm = orthogonalise(v);
    if (norm < 0.3) continue;
    for (int k = 0; k < m; ++k) basis[nb][k] = v[k] / norm;
    ++nb;
  }
  const int nz = nb - first_free;
  for (int k = 0; k < m; ++k) dx[k] = 0;
  if (nz > 0) {
    if (!FactorHessian(pb, e, f, &basis[first_free], nz)) return false;
    double zr[kMaxVars], dy[kMaxVars];
    for (int j = 0; j < nz; ++j) {
      double sum = 0;
      for (int k = 0; k < m; ++k) sum += basis[first_free + j][k] * e.r[k];
      zr[j] = sum;
    }
    SolveHessian(f, zr, dy);
    for (int j = 0; j < nz; ++j)
      for (int k = 0; k < m; ++k) dx[k] += dy[j] * basis[first_free + j][k];
  }
  // Amounts: (A A') n = A (R - H dx).
  // H dx = ln 10 (C dx + sum over species of cs m (m.dx)), m the species' coefficients.
  double hdx[kMaxVars];
  for (int k = 0; k < m; ++k) hdx[k] = e.conc[k] * dx[k];
  if (pb.proton >= 0) hdx[pb.proton] += e.oh * dx[pb.proton];
  for (int q = 0; q < pb.nsp; ++q) {
    const int terms = pb.sp_terms[q];
    const int* var = pb.sp_var[q];
    const double* coef = pb.sp_coef[q];
    double along = 0;
    for (int t = 0; t < terms; ++t) along += coef[t] * dx[var[t]];
    along *= e.cs[q];
    for (int t = 0; t < terms; ++t) hdx[var[t]] += coef[t] * along;
  }
  for (int k = 0; k < m; ++k) hdx[k] = e.r[k] - kLn10 * hdx[k];
  double mat[kMaxRows][kMaxRows] = {};
  double rhs[kMaxRows] = {}, sol[kMaxRows] = {};
  for (int p = 0; p < ns; ++p) {
    double sum = 0;
    for (int k = 0; k < m; ++k) sum += pb.a[members[p]][k] * hdx[k];
    rhs[p] = sum;
    for (int s = 0; s < ns; ++s) {
      double dot = 0;
      for (int k = 0; k < m; ++k) dot += pb.a[members[p]][k] * pb.a[members[s]][k];
      mat[p][s] = dot;
    }
  }
  if (!SolveLinear(ns, mat, rhs, sol)) return false;
  for (int s = 0; s < ns; ++s) n[members[s]] = sol[s];
  for (int k = 0; k < m; ++k)
    if (!std::isfinite(dx[k])) return false;
  return true;
}

// Whether precipitate q's coefficients are independent of those of the set.
bool Independent(const Problem& pb, const bool* set, int q) {
  double rows[kMaxSolids + 1][kMaxVars];
  int n = 0;
  for (int p = 0; p < pb.nq; ++p) {
    if (!set[p] && p != q) continue;
    for (int k = 0; k < pb.m; ++k) rows[n][k] = pb.a[p][k];
    ++n;
  }
  if (n > pb.m) return false;
  int rank = 0;
  for (int col = 0; col < pb.m && rank < n; ++col) {
    int r = rank;
    for (int i = rank + 1; i < n; ++i)
      if (std::fabs(rows[i][col]) > std::fabs(rows[r][col])) r = i;
    if (std::fabs(rows[r][col]) < 1e-9) continue;
    for (int k = 0; k < pb.m; ++k) std::swap(rows[rank][k], rows[r][k]);
    for (int i = rank + 1; i < n; ++i) {
      double f = rows[i][col] / rows[rank][col];
      for (int k = 0; k < pb.m; ++k) rows[i][k] -= f * rows[rank][k];
    }
    ++rank;
  }
  return rank == n;
}

// Puts x back on the set's solubility conditions by the shortest move,
// x += A'y with (A A') y = -g: the Newton step meets them only as far as
// the step is accurate, which it is not along a direction H hardly bends.
// Whether x was moved.
bool Project(const Problem& pb, const bool* set, double* x) {
  int members[kMaxSolids];
  int ns = 0;
  double worst = 0;
  for (int q = 0; q < pb.nq; ++q) {
    if (!set[q]) continue;
    members[ns++] = q;
    worst = std::fmax(worst, std::fabs(SatIndex(pb, q, x)));
  }
  if (ns == 0 || worst <= 1e-13) return false;
  double mat[kMaxRows][kMaxRows] = {};
  double rhs[kMaxRows] = {}, y[kMaxRows] = {};
  for (int p = 0; p < ns; ++p) {
    rhs[p] = -SatIndex(pb, members[p], x);
    for (int s = 0; s < ns; ++s) {
      double dot = 0;
      for (int k = 0; k < pb.m; ++k) dot += pb.a[members[p]][k] * pb.a[members[s]][k];
      mat[p][s] = dot;
    }
  }
  if (!SolveLinear(ns, mat, rhs, y)) return false;
  for (int s = 0; s < ns; ++s)
    for (int k = 0; k < pb.m; ++k) x[k] += y[s] * pb.a[members[s]][k];
  return true;
}

// Whether no precipitate outside the set is above saturation at x.
bool Feasible(const Problem& pb, const double* x, const bool* set) {
  for (int q = 0; q < pb.nq; ++q)
    if (!set[q] && !(SatIndex(pb, q, x) <= kFeasibleEnd)) return false;
  return true;
}

// Starting logs from the totals, lowered until no species exceeds the
// total of one of its constituents.
void ColdStart(const Problem& pb, double* x) {
  const SolverState& s = *pb.s;
  for (int k = 0; k < pb.m; ++k) {
    double t = pb.tot[k];
    if (k == pb.proton)
      x[k] = t >= 0 ? std::log10(t + 1e-7) : std::fmin(-7.0, std::log10(s.KW) - std::log10(-t));
    else
      x[k] = std::log10(t);
  }
  for (int pass = 0; pass < 60; ++pass) {
    bool lowered = false;
    for (int q = 0; q < pb.nsp; ++q) {
      double ls = pb.lb[q];
      int sum = 0;
      for (int k = 0; k < pb.m; ++k) {
        ls += pb.ms[q][k] * x[k];
        if (k != pb.proton && pb.ms[q][k] > 0) sum += pb.ms[q][k];
      }
      if (sum == 0) continue;
      double excess = 0;
      for (int k = 0; k < pb.m; ++k)
        if (k != pb.proton && pb.ms[q][k] > 0) excess = std::fmax(excess, ls - std::log10(pb.tot[k]));
      if (excess <= 0.01) continue;
      for (int k = 0; k < pb.m; ++k)
        if (k != pb.proton && pb.ms[q][k] > 0) x[k] -= (excess + 0.3) / sum;
      lowered = true;
    }
    if (!lowered) break;
  }
}

// Moves x inside every constraint outside the set, lowering the
// constituents of each oversaturated precipitate (or moving the proton for
// a precipitate of the proton alone). False when that cannot be done.
bool MakeFeasible(const Problem& pb, double* x, const bool* set) {
  constexpr double kMargin = 1e-3;
  for (int pass = 0; pass < 10; ++pass) {
    bool moved = false;
    for (int q = 0; q < pb.nq; ++q) {
      if (set[q]) continue;
      double g = SatIndex(pb, q, x);
      if (g <= 0) continue;
      int sum = 0;
      for (int k = 0; k < pb.m; ++k)
        if (k != pb.proton && pb.a[q][k] > 0) sum += pb.a[q][k];
      if (sum > 0) {
        for (int k = 0; k < pb.m; ++k)
          if (k != pb.proton && pb.a[q][k] > 0) x[k] -= (g + kMargin) / sum;
      } else if (pb.proton >= 0 && pb.a[q][pb.proton] != 0) {
        x[pb.proton] -= (g + kMargin) / pb.a[q][pb.proton];
      } else {
        return false;
      }
      moved = true;
    }
    if (!moved) return true;
  }
  for (int q = 0; q < pb.nq; ++q)
    if (!set[q] && SatIndex(pb, q, x) > 0) return false;
  return true;
}

// The scaled amount of the most negative precipitate of the set below
// limit (-1 if none): amounts relative to the terms of the balances they
// enter.
int MostNegative(const Problem& pb, const Eval& e, const bool* set, const double* n, double limit) {
  int worst = -1;
  double worst_value = limit;
  for (int q = 0; q < pb.nq; ++q) {
    if (!set[q] || !(n[q] < 0)) continue;
    double scaled = 0;
    for (int k = 0; k < pb.m; ++k) {
      const double part = std::fabs(static_cast<double>(pb.a[q][k])) / e.sc[k];
      if (part > scaled) scaled = part;
    }
    if (n[q] * scaled < worst_value) {
      worst_value = n[q] * scaled;
      worst = q;
    }
  }
  return worst;
}

// The active-set iteration from a feasible x and a set whose conditions x
// meets (or that Project puts it on without leaving the others).
bool Iterate(const Problem& pb, double* x, bool* set, int iteration_limit, EquilibriumResult& res) {
  double n[kMaxSolids] = {};
  Eval e, trial;
  bool trial_at_x = false;  // trial holds the evaluation at x
  // The last step was a whole short Newton step on an unchanged set: its
  // amounts may already meet the balances at x.
  bool after_newton = false;
  bool dropped_early[kMaxSolids] = {};
  int stuck = 0;
  double last_big = 1e300;
  const int limit = res.iterations + iteration_limit;
  while (res.iterations < limit) {
    ++res.iterations;
    if (Project(pb, set, x) || !trial_at_x)
      Evaluate(pb, x, e);
    else
      e = trial;
    trial_at_x = false;
    // Newton converges quadratically: after a short whole step the next
    // would be far below kTolStep, and the balances with the amounts of
    // the step taken show it without another factorisation.
    if (after_newton && MostNegative(pb, e, set, n, -1e-12) < 0 &&
        BalancesMet(pb, e, set, n, kEarlyBalance, kEarlyCondition)) {
      res.ok = true;
      break;
    }
    after_newton = false;

    // Newton step of the set: H dx + A' n = R, A dx = -g; n are the
    // precipitated amounts the step implies.
    double dx[kMaxVars];
    if (!NewtonStep(pb, e, set, dx, n)) return false;
    double big = 0;
    for (int k = 0; k < pb.m; ++k)
      if (std::fabs(dx[k]) > big) big = std::fabs(dx[k]);

    if (big <= kTolStep || stuck >= 8) {
      // Minimum over this set: drop the precipitate of most negative
      // amount, if any; otherwise this is the equilibrium.
      const int worst = MostNegative(pb, e, set, n, -1e-12);
      if (worst < 0) {
        if (big > kTolStep && !BalancesMet(pb, e, set, n, 1e-10, 1e-10)) return false;
        res.ok = true;
        break;
      }
      set[worst] = false;
      n[worst] = 0;
      stuck = 0;
      continue;
    }
    // Near the minimum over the set, an amount clearly negative stays so:
    // the precipitate is dropped now rather than after the last steps to
    // the minimum. Once a precipitate, so that the set cannot cycle.
    if (big <= kEarlyDropStep) {
      const int worst = MostNegative(pb, e, set, n, kEarlyDropAmount);
      if (worst >= 0 && !dropped_early[worst]) {
        dropped_early[worst] = true;
        set[worst] = false;
        n[worst] = 0;
        stuck = 0;
        continue;
      }
    }

    // Longest step inside the constraints outside the set, at most two decades.
    double alpha = big > 2 ? 2 / big : 1;
    int blocking = -1;
    for (int q = 0; q < pb.nq; ++q) {
      if (set[q]) continue;
      double slope = 0;
      for (int k = 0; k < pb.m; ++k) slope += pb.a[q][k] * dx[k];
      if (slope <= 1e-12 * big) continue;
      // A condition that follows from the set's holds with them along the
      // step, whatever rounding says.
      if (!Independent(pb, set, q)) continue;
      double limit = std::fmax(0.0, -e.g[q]) / slope;
      if (limit < alpha) {
        alpha = limit;
        blocking = q;
      }
    }
    if (blocking >= 0 && alpha <= 0) {
      if (!Independent(pb, set, blocking)) return false;
      set[blocking] = true;
      continue;
    }
    // The function is convex along the step: its slope there, -R.dx, rises
    // with the length. Take the whole length while it still descends,
    // otherwise search for the point where it stops descending: regula
    // falsi on the slope (Illinois), a point kept only where the slope is
    // still negative, so that the function has decreased.
    const double slope0 = -Slope(pb, e, dx);
    double taken = alpha;
    double xt[kMaxVars];
    auto slope_at = [&](double length) {
      for (int k = 0; k < pb.m; ++k) xt[k] = x[k] + length * dx[k];
      Evaluate(pb, xt, trial);
      return -Slope(pb, trial, dx);
    };
    const double slope_end = slope0 < 0 ? slope_at(alpha) : 0;
    bool trial_at_taken = slope0 < 0;
    if (slope0 < 0 && slope_end > 0) {
      double lo = 0, hi = alpha, slo = slope0, shi = slope_end;
      int side = 0;
      taken = -1;
      for (int tries = 0; tries < 40; ++tries) {
        double t = lo + (hi - lo) * (-slo / (shi - slo));
        if (!(t > lo && t < hi)) t = (lo + hi) / 2;
        const double st = slope_at(t);
        if (st > 0) {
          hi = t;
          shi = st;
          if (side == 1) slo /= 2;
          side = 1;
        } else {
          lo = t;
          slo = st;
          if (side == -1) shi /= 2;
          side = -1;
          // Far enough along: the slope has lost most of its steepness.
          if (st >= kCurvature * slope0) {
            taken = t;
            break;
          }
        }
        if (hi - lo < 1e-3 * hi) break;
      }
      if (taken < 0) {
        taken = lo > 0 ? lo : hi / 2;
        trial_at_taken = false;
      }
      blocking = -1;
    }
    // An uphill step from rounding is still taken while the steps shrink.
    stuck = slope0 >= 0 && !(big < last_big / 2) ? stuck + 1 : 0;
    last_big = big;
    if (trial_at_taken)
      for (int k = 0; k < pb.m; ++k) x[k] = xt[k];
    else
      for (int k = 0; k < pb.m; ++k) x[k] += taken * dx[k];
    trial_at_x = trial_at_taken;
    after_newton = taken == 1 && blocking < 0 && big <= kEarlyEndStep;
    if (blocking >= 0 && Independent(pb, set, blocking)) set[blocking] = true;
  }
  return res.ok;
}

}  // namespace

EquilibriumResult SolveEquilibrium(const ChemicalModel& model, const SolverState& s,
                                   const Tab<double, 1, kMaxComponents>& start, bool warm) {
  EquilibriumResult res;
  Problem pb;
  pb.s = &s;
  pb.model = &model;
  Build(pb);

  double x[kMaxVars] = {};
  bool set[kMaxSolids] = {};
  bool solved = false;
  bool cold = !warm;
  if (pb.m == 0) {
    // Nothing left to solve (a buffer and no constituent): the fixed logs
    // are the solution unless a precipitate of them is above saturation.
    solved = Feasible(pb, x, set);
    warm = cold = false;
  }
  if (warm) {
    // Components off at the previous volume keep their cold start.
    bool all_started = true;
    for (int k = 0; k < pb.m; ++k) {
      double l = start[pb.comp[k]];
      if (!(l != 0 && std::isfinite(l))) all_started = false;
    }
    if (!all_started) ColdStart(pb, x);
    for (int k = 0; k < pb.m; ++k) {
      double l = start[pb.comp[k]];
      if (l != 0 && std::isfinite(l)) x[k] = l;
    }
    double x0[kMaxVars];
    for (int k = 0; k < pb.m; ++k) x0[k] = x[k];
    // First with the precipitates saturated at the start, those of the
    // previous point: from the neighbouring volume the set rarely changes,
    // and each precipitate met by a step costs an iteration. That start can
    // lie outside a constraint the set does not hold, which the iteration
    // does not repair: such an end is not taken.
    int saturated = 0;
    for (int q = 0; q < pb.nq; ++q)
      if (std::fabs(SatIndex(pb, q, x)) <= kSaturatedAtStart && Independent(pb, set, q)) {
        set[q] = true;
        ++saturated;
      }
    if (saturated > 0) {
      Project(pb, set, x);
      solved = MakeFeasible(pb, x, set) && Iterate(pb, x, set, kWarmIterationLimit, res) && Feasible(pb, x, set);
      if (!solved) {
        for (int q = 0; q < kMaxSolids; ++q) set[q] = false;
        for (int k = 0; k < pb.m; ++k) x[k] = x0[k];
        res.ok = false;
      }
    }
    // Then with an empty set: the precipitates come back as the steps meet
    // them, which keeps every iterate inside the constraints outside the set.
    if (!solved) {
      solved = MakeFeasible(pb, x, set) && Iterate(pb, x, set, kWarmIterationLimit, res);
      if (!solved) {
        // Once more from scratch.
        for (int q = 0; q < kMaxSolids; ++q) set[q] = false;
        res.ok = false;
        cold = true;
      }
    }
  }
  if (cold) {
    ColdStart(pb, x);
    solved = MakeFeasible(pb, x, set) && Iterate(pb, x, set, kIterationLimit, res);
  }
  res.ok = solved;
  if (!res.ok) return res;
  for (int i = 1; i <= kMaxComponents; ++i) res.L[i] = 0;
  for (int i = 1; i <= s.NC; ++i) res.L[i] = pb.var_of[i] >= 0 ? x[pb.var_of[i]] : pb.fixed[i];
  for (int p = 1; p <= 6; ++p) res.present[p] = false;
  for (int q = 0; q < pb.nq; ++q)
    if (set[q]) res.present[pb.p_index[q]] = true;
  return res;
}

bool CheckEquilibrium(const ChemicalModel& model, const SolverState& s, const Tab<double, 1, kMaxComponents>& L,
                      const Tab<bool, 1, 6>& present, double rel) {
  Problem pb;
  pb.s = &s;
  pb.model = &model;
  Build(pb);
  double x[kMaxVars] = {};
  for (int k = 0; k < pb.m; ++k) x[k] = L[pb.comp[k]];
  bool set[kMaxSolids] = {};
  // A precipitate the model cannot form must not be present.
  for (int p = 1; p <= model.NPR; ++p) {
    if (!present[p]) continue;
    int q = 0;
    while (q < pb.nq && pb.p_index[q] != p) ++q;
    if (q == pb.nq) return false;
    set[q] = true;
  }
  Eval e;
  Evaluate(pb, x, e);
  int coef[kMaxSolids][kMaxComponents] = {};
  int solids = 0;
  for (int q = 0; q < pb.nq; ++q) {
    if (set[q]) {
      if (std::fabs(e.g[q]) > 1e-7) return false;
      for (int k = 0; k < pb.m; ++k) coef[solids][k] = pb.a[q][k];
      ++solids;
    } else if (e.g[q] > 1e-7) {
      return false;
    }
  }
  for (int k = 0; k < pb.m; ++k)
    if (!std::isfinite(x[k]) || !std::isfinite(e.r[k])) return false;
  return PrecipitatedAmountsHold(pb.m, solids, e.r, e.sc, coef, rel);
}

bool PrecipitatedAmountsHold(int rows, int solids, const double* rest, const double* scale,
                             const int (*coef)[kMaxComponents], double rel) {
  // Called at every point the stepwise method converges to: kept to plain
  // loops over fixed arrays, columns stored by solid, no library calls.
  double base[kMaxComponents];
  for (int k = 0; k < rows; ++k) base[k] = scale[k] > 0 ? scale[k] : 1e-300;
  if (solids == 0) {
    for (int k = 0; k < rows; ++k)
      if (!(std::fabs(rest[k]) <= rel * base[k])) return false;
    return true;
  }
  double n[kMaxSolids] = {};
  double weight[kMaxComponents];
  for (int k = 0; k < rows; ++k) weight[k] = base[k];
  // Each solid's non-zero coefficients (a solid has two or three): the sums
  // below add the same terms in the same order as over every row.
  double c[kMaxSolids][kMaxComponents];
  int row_of[kMaxSolids][kMaxComponents], entries[kMaxSolids];
  for (int q = 0; q < solids; ++q) {
    int t = 0;
    for (int k = 0; k < rows; ++k) {
      if (coef[q][k] == 0) continue;
      c[q][t] = coef[q][k];
      row_of[q][t++] = k;
    }
    entries[q] = t;
  }
  // Whether the amounts n meet the conditions, relative to the rows' terms
  // with the precipitated ones (weight, set here).
  auto meets = [&] {
    double r[kMaxComponents];
    for (int k = 0; k < rows; ++k) {
      weight[k] = base[k];
      r[k] = rest[k];
    }
    for (int q = 0; q < solids; ++q)
      for (int t = 0; t < entries[q]; ++t) {
        const double held = c[q][t] * n[q];
        weight[row_of[q][t]] += std::fabs(held);
        r[row_of[q][t]] -= held;
      }
    for (int q = 0; q < solids; ++q) {
      if (!(n[q] < 0)) continue;  // only a negative amount can fail the test below
      double size = 0;
      for (int t = 0; t < entries[q]; ++t) {
        const double part = std::fabs(c[q][t]) / weight[row_of[q][t]];
        if (part > size) size = part;
      }
      if (n[q] * size < -rel) return false;  // a negative amount would be precipitated
    }
    for (int k = 0; k < rows; ++k)
      if (!(std::fabs(r[k]) <= rel * weight[k])) return false;
    return true;
  };
  // The common case first: independent solids whose amounts the normal
  // equations of the weighted fit give well enough, columns scaled to unit
  // length. Only a pass of meets() is taken from it; a fit it cannot make
  // or whose amounts fail goes through the reflections below from the
  // start.
  if (solids <= rows) {
    double iw[kMaxComponents], b[kMaxComponents];
    for (int k = 0; k < rows; ++k) {
      iw[k] = 1 / base[k];
      b[k] = rest[k] * iw[k];
    }
    // Scaled columns, dense (dot products run over one solid's entries).
    double a[kMaxSolids][kMaxComponents] = {};
    double unit[kMaxSolids], g[kMaxSolids][kMaxSolids], y[kMaxSolids];
    bool usable = true;
    for (int q = 0; q < solids && usable; ++q) {
      double norm2 = 0;
      for (int t = 0; t < entries[q]; ++t) {
        const double v = c[q][t] * iw[row_of[q][t]];
        a[q][row_of[q][t]] = v;
        norm2 += v * v;
      }
      usable = norm2 > 0 && norm2 < 1e300;
      unit[q] = usable ? 1 / std::sqrt(norm2) : 0;
      for (int t = 0; t < entries[q]; ++t) a[q][row_of[q][t]] *= unit[q];
    }
    // Cholesky factor of the Gram matrix (lower part), a pivot below 1e-10
    // of its diagonal of 1 standing for a dependent solid.
    for (int q = 0; q < solids && usable; ++q) {
      for (int p = 0; p <= q; ++p) {
        double dot = 0;
        for (int t = 0; t < entries[q]; ++t) dot += a[q][row_of[q][t]] * a[p][row_of[q][t]];
        for (int j = 0; j < p; ++j) dot -= g[q][j] * g[p][j];
        if (p < q) {
          g[q][p] = dot / g[p][p];
        } else {
          usable = dot > 1e-10;
          g[q][q] = usable ? std::sqrt(dot) : 1;
        }
      }
      double dot = 0;
      for (int t = 0; t < entries[q]; ++t) dot += a[q][row_of[q][t]] * b[row_of[q][t]];
      for (int j = 0; j < q; ++j) dot -= g[q][j] * y[j];
      y[q] = dot / g[q][q];
    }
    if (usable) {
      bool finite = true;
      for (int q = solids - 1; q >= 0; --q) {
        double sum = y[q];
        for (int j = q + 1; j < solids; ++j) sum -= g[j][q] * y[j];
        y[q] = sum / g[q][q];
        n[q] = y[q] * unit[q];
        finite = finite && std::isfinite(n[q]);
      }
      if (finite && meets()) return true;
    }
    for (int q = 0; q < solids; ++q) n[q] = 0;
    for (int k = 0; k < rows; ++k) weight[k] = base[k];
  }
  // Weighted least squares by Householder reflections, rows divided by
  // their terms so that each is fitted relative to its own size; when that
  // fails, once more with the precipitated terms the first amounts add to
  // the rows (a precipitated hydroxide can hold far more protons than
  // their total).
  for (int pass = 0; pass < 2; ++pass) {
    double a[kMaxSolids][kMaxComponents], b[kMaxComponents];
    for (int k = 0; k < rows; ++k) b[k] = rest[k] / weight[k];
    for (int q = 0; q < solids; ++q)
      for (int k = 0; k < rows; ++k) a[q][k] = coef[q][k] / weight[k];
    int pivot_of[kMaxSolids], pivots = 0;
    for (int q = 0; q < solids; ++q) {
      n[q] = 0;
      const int r = pivots;
      if (r >= rows) continue;
      double* col = a[q];
      double size = 0, left = 0;
      for (int k = 0; k < rows; ++k) size += static_cast<double>(coef[q][k]) * coef[q][k] / (weight[k] * weight[k]);
      for (int k = r; k < rows; ++k) left += col[k] * col[k];
      // A solid whose coefficients follow from those before it: its amount
      // is not determined by the balances and is left at 0.
      if (!(left > 1e-24 * size)) continue;
      const double alpha = col[r] > 0 ? -std::sqrt(left) : std::sqrt(left);
      double v[kMaxComponents];
      for (int k = r; k < rows; ++k) v[k] = col[k];
      v[r] -= alpha;
      double vv = 0;
      for (int k = r; k < rows; ++k) vv += v[k] * v[k];
      // The reflection of the solid's own column: only its pivot is used
      // from here on.
      double dot = 0;
      for (int k = r; k < rows; ++k) dot += v[k] * col[k];
      col[r] -= 2 * dot / vv * v[r];
      for (int j = q + 1; j <= solids; ++j) {
        double* other = j < solids ? a[j] : b;
        dot = 0;
        for (int k = r; k < rows; ++k) dot += v[k] * other[k];
        const double f = 2 * dot / vv;
        for (int k = r; k < rows; ++k) other[k] -= f * v[k];
      }
      pivot_of[pivots++] = q;
    }
    for (int r = pivots - 1; r >= 0; --r) {
      double sum = b[r];
      for (int j = r + 1; j < pivots; ++j) sum -= a[pivot_of[j]][r] * n[pivot_of[j]];
      n[pivot_of[r]] = sum / a[pivot_of[r]][r];
      if (!std::isfinite(n[pivot_of[r]])) return false;
    }
    if (meets()) return true;
  }
  return false;
}

}  // namespace kx
