#include "simulation/equilibrium.h"

#include <cmath>

#include "simulation/exp10.h"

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

// The problem in compact form: variables are the logs of the components
// solved (comp[k]); the others keep a fixed log (0 when off, the buffer pH
// for the proton).
struct Problem {
  const SimulationState* s = nullptr;
  int m = 0;                      // variables
  int comp[kMaxVars] = {};        // component of each variable
  int var_of[kMaxComponents + 1] = {};  // variable of each component, -1 if fixed
  double fixed[kMaxComponents + 1] = {};
  int proton = -1;                // variable of the proton, -1 with the buffer
  int nsp = 0;                    // species in use
  int sp_index[kMaxSpecies] = {};
  double lb[kMaxSpecies] = {};    // log constant with the fixed components folded in
  int ms[kMaxSpecies][kMaxVars] = {};
  int nq = 0;                     // candidate precipitates
  int p_index[kMaxSolids] = {};
  int a[kMaxSolids][kMaxVars] = {};
  double c[kMaxSolids] = {};      // saturation index = c + a.x
  double tot[kMaxVars] = {};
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
  const SimulationState& s = *pb.s;
  const int nc = s.NC;
  for (int i = 1; i <= nc; ++i) {
    pb.var_of[i] = -1;
    if (s.off[i] || (i == 1 && TAMPON)) {
      pb.fixed[i] = i == 1 ? -PHTAMPON : 0.0;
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
  }
  for (int p = 1; p <= NPR; ++p) {
    // As in the presence test: a precipitate of nothing, or with a component
    // that has no amount, never forms (a constant of 0 is a real solid).
    bool any = false, usable = true;
    double cst = s.LKS[p];
    int coefs[kMaxVars] = {};
    for (int i = 1; i <= nc; ++i) {
      int coef = PXPR[i][p];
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
  const SimulationState& s = *pb.s;
  for (int k = 0; k < pb.m; ++k) {
    e.conc[k] = Exp10(x[k] < 300 ? x[k] : 300);
    e.r[k] = pb.tot[k] - e.conc[k];
    e.sc[k] = std::fabs(pb.tot[k]) + e.conc[k];
  }
  for (int q = 0; q < pb.nsp; ++q) {
    double ls = pb.lb[q];
    for (int k = 0; k < pb.m; ++k) ls += pb.ms[q][k] * x[k];
    double cs = Exp10(ls < 300 ? ls : 300);
    e.cs[q] = cs;
    for (int k = 0; k < pb.m; ++k) {
      int coef = pb.ms[q][k];
      if (coef == 0) continue;
      e.r[k] -= coef * cs;
      e.sc[k] += std::fabs(static_cast<double>(coef)) * cs;
    }
  }
  if (pb.proton >= 0) {
    const double loh = std::log10(s.KW) - x[pb.proton];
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
  long double b[kRows][kMaxVars] = {};
  int rows = 0;
  int m = pb.m;
  for (int k = 0; k < m; ++k) b[rows++][k] = std::sqrt(static_cast<long double>(e.conc[k]));
  for (int q = 0; q < pb.nsp; ++q) {
    long double w = std::sqrt(static_cast<long double>(e.cs[q]));
    if (w == 0) continue;
    for (int k = 0; k < m; ++k) b[rows][k] = pb.ms[q][k] * w;
    ++rows;
  }
  if (pb.proton >= 0) b[rows++][pb.proton] = -std::sqrt(static_cast<long double>(e.oh));
  if (z) {
    for (int i = 0; i < rows; ++i) {
      long double row[kMaxVars];
      for (int j = 0; j < nz; ++j) {
        long double sum = 0;
        for (int k = 0; k < m; ++k) sum += b[i][k] * z[j][k];
        row[j] = sum;
      }
      for (int j = 0; j < m; ++j) b[i][j] = j < nz ? row[j] : 0;
    }
    m = nz;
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
  double hdx[kMaxVars];
  for (int k = 0; k < m; ++k) {
    double sum = 0;
    for (int l = 0; l < m; ++l) {
      double h = 0;
      for (int q = 0; q < pb.nsp; ++q)
        if (pb.ms[q][k] != 0 && pb.ms[q][l] != 0) h += pb.ms[q][k] * pb.ms[q][l] * e.cs[q];
      if (l == k) {
        h += e.conc[k];
        if (k == pb.proton) h += e.oh;
      }
      sum += kLn10 * h * dx[l];
    }
    hdx[k] = e.r[k] - sum;
  }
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
void Project(const Problem& pb, const bool* set, double* x) {
  int members[kMaxSolids];
  int ns = 0;
  double worst = 0;
  for (int q = 0; q < pb.nq; ++q) {
    if (!set[q]) continue;
    members[ns++] = q;
    worst = std::fmax(worst, std::fabs(SatIndex(pb, q, x)));
  }
  if (ns == 0 || worst <= 1e-13) return;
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
  if (!SolveLinear(ns, mat, rhs, y)) return;
  for (int s = 0; s < ns; ++s)
    for (int k = 0; k < pb.m; ++k) x[k] += y[s] * pb.a[members[s]][k];
}

// Starting logs from the totals, lowered until no species exceeds the
// total of one of its constituents.
void ColdStart(const Problem& pb, double* x) {
  const SimulationState& s = *pb.s;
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

}  // namespace

// The active-set iteration from a feasible x and an empty set.
bool Iterate(const Problem& pb, double* x, bool* set, int iteration_limit, EquilibriumResult& res) {
  double n[kMaxSolids] = {};
  Eval e;
  int stuck = 0;
  double last_big = 1e300;
  const int limit = res.iterations + iteration_limit;
  while (res.iterations < limit) {
    ++res.iterations;
    Project(pb, set, x);
    Evaluate(pb, x, e);

    // Newton step of the set: H dx + A' n = R, A dx = -g; n are the
    // precipitated amounts the step implies.
    double dx[kMaxVars];
    if (!NewtonStep(pb, e, set, dx, n)) return false;
    double big = 0;
    for (int k = 0; k < pb.m; ++k) big = std::fmax(big, std::fabs(dx[k]));

    if (big <= kTolStep || stuck >= 8) {
      // Minimum over this set: drop the precipitate of most negative
      // amount, if any; otherwise this is the equilibrium.
      int worst = -1;
      double worst_value = -1e-12;
      for (int q = 0; q < pb.nq; ++q) {
        if (!set[q]) continue;
        double scaled = 0;
        for (int k = 0; k < pb.m; ++k) scaled = std::fmax(scaled, std::fabs(pb.a[q][k]) / e.sc[k]);
        if (n[q] * scaled < worst_value) {
          worst_value = n[q] * scaled;
          worst = q;
        }
      }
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
    // otherwise bisect for the point where it stops descending.
    const double slope0 = -Slope(pb, e, dx);
    double taken = alpha;
    Eval trial;
    double xt[kMaxVars];
    auto slope_at = [&](double length) {
      for (int k = 0; k < pb.m; ++k) xt[k] = x[k] + length * dx[k];
      Evaluate(pb, xt, trial);
      return -Slope(pb, trial, dx);
    };
    if (slope0 < 0 && slope_at(alpha) > 0) {
      double lo = 0, hi = alpha;
      for (int tries = 0; tries < 40; ++tries) {
        double mid = (lo + hi) / 2;
        if (slope_at(mid) > 0)
          hi = mid;
        else
          lo = mid;
        if (hi - lo < 1e-3 * hi) break;
      }
      taken = lo > 0 ? lo : hi / 2;
      blocking = -1;
    }
    // An uphill step from rounding is still taken while the steps shrink.
    stuck = slope0 >= 0 && !(big < last_big / 2) ? stuck + 1 : 0;
    last_big = big;
    for (int k = 0; k < pb.m; ++k) x[k] += taken * dx[k];
    if (blocking >= 0 && Independent(pb, set, blocking)) set[blocking] = true;
  }
  return res.ok;
}

EquilibriumResult SolveEquilibrium(const Tab<double, 1, kMaxComponents>& start, bool warm) {
  const SimulationState& s = g_state.simulation;
  EquilibriumResult res;
  Problem pb;
  pb.s = &s;
  Build(pb);

  double x[kMaxVars] = {};
  bool set[kMaxSolids] = {};
  ColdStart(pb, x);
  bool solved = false;
  if (warm) {
    // Components off at the previous volume keep their cold start. The set
    // starts empty: the precipitates come back as the steps meet them,
    // which keeps every iterate inside the constraints outside the set.
    for (int k = 0; k < pb.m; ++k) {
      double l = start[pb.comp[k]];
      if (l != 0 && std::isfinite(l)) x[k] = l;
    }
    solved = MakeFeasible(pb, x, set) && Iterate(pb, x, set, kWarmIterationLimit, res);
    if (!solved) {
      // Once more from scratch.
      for (int q = 0; q < kMaxSolids; ++q) set[q] = false;
      ColdStart(pb, x);
    }
  }
  if (!solved) solved = MakeFeasible(pb, x, set) && Iterate(pb, x, set, kIterationLimit, res);
  res.ok = solved;
  if (!res.ok) return res;
  for (int i = 1; i <= kMaxComponents; ++i) res.L[i] = 0;
  for (int i = 1; i <= s.NC; ++i) res.L[i] = pb.var_of[i] >= 0 ? x[pb.var_of[i]] : pb.fixed[i];
  for (int p = 1; p <= 6; ++p) res.present[p] = false;
  for (int q = 0; q < pb.nq; ++q)
    if (set[q]) res.present[pb.p_index[q]] = true;
  return res;
}

bool CheckEquilibrium(const Tab<double, 1, kMaxComponents>& L, const Tab<bool, 1, 6>& present, double rel) {
  const SimulationState& s = g_state.simulation;
  Problem pb;
  pb.s = &s;
  Build(pb);
  double x[kMaxVars] = {};
  for (int k = 0; k < pb.m; ++k) x[k] = L[pb.comp[k]];
  bool set[kMaxSolids] = {};
  // A precipitate the model cannot form must not be present.
  for (int p = 1; p <= NPR; ++p) {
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
  double n[kMaxSolids] = {};
  double weight[kMaxComponents];
  for (int k = 0; k < rows; ++k) weight[k] = scale[k] > 0 ? scale[k] : 1e-300;
  // Whether the amounts n meet the conditions, relative to the rows' terms
  // with the precipitated ones (weight, set here).
  auto meets = [&] {
    for (int k = 0; k < rows; ++k) {
      weight[k] = scale[k] > 0 ? scale[k] : 1e-300;
      for (int q = 0; q < solids; ++q) weight[k] += std::fabs(coef[q][k] * n[q]);
    }
    for (int q = 0; q < solids; ++q) {
      double size = 0;
      for (int k = 0; k < rows; ++k) size = std::fmax(size, std::fabs(static_cast<double>(coef[q][k])) / weight[k]);
      if (n[q] * size < -rel) return false;  // a negative amount would be precipitated
    }
    for (int k = 0; k < rows; ++k) {
      double r = rest[k];
      for (int q = 0; q < solids; ++q) r -= coef[q][k] * n[q];
      if (!(std::fabs(r) <= rel * weight[k])) return false;
    }
    return true;
  };
  if (solids == 0) return meets();
  // Weighted least squares by Householder reflections, rows divided by
  // their terms so that each is fitted relative to its own size; when that
  // fails, once more with the precipitated terms the first amounts add to
  // the rows (a precipitated hydroxide can hold far more protons than
  // their total).
  for (int pass = 0; pass < 2; ++pass) {
    double a[kMaxComponents][kMaxSolids], b[kMaxComponents];
    for (int k = 0; k < rows; ++k) {
      b[k] = rest[k] / weight[k];
      for (int q = 0; q < solids; ++q) a[k][q] = coef[q][k] / weight[k];
    }
    int pivot_of[kMaxSolids], pivots = 0;
    for (int q = 0; q < solids; ++q) {
      n[q] = 0;
      const int r = pivots;
      double size = 0, left = 0;
      for (int k = 0; k < rows; ++k) size += static_cast<double>(coef[q][k]) * coef[q][k] / (weight[k] * weight[k]);
      for (int k = r; k < rows; ++k) left += a[k][q] * a[k][q];
      // A solid whose coefficients follow from those before it: its amount
      // is not determined by the balances and is left at 0.
      if (r >= rows || !(left > 1e-24 * size)) continue;
      const double alpha = a[r][q] > 0 ? -std::sqrt(left) : std::sqrt(left);
      double v[kMaxComponents] = {};
      for (int k = r; k < rows; ++k) v[k] = a[k][q];
      v[r] -= alpha;
      double vv = 0;
      for (int k = r; k < rows; ++k) vv += v[k] * v[k];
      for (int j = q; j <= solids; ++j) {
        double dot = 0;
        for (int k = r; k < rows; ++k) dot += v[k] * (j < solids ? a[k][j] : b[k]);
        const double f = 2 * dot / vv;
        for (int k = r; k < rows; ++k) (j < solids ? a[k][j] : b[k]) -= f * v[k];
      }
      pivot_of[pivots++] = q;
    }
    for (int r = pivots - 1; r >= 0; --r) {
      double sum = b[r];
      for (int j = r + 1; j < pivots; ++j) sum -= a[r][pivot_of[j]] * n[pivot_of[j]];
      n[pivot_of[r]] = sum / a[r][pivot_of[r]];
      if (!std::isfinite(n[pivot_of[r]])) return false;
    }
    if (meets()) return true;
  }
  return false;
}

}  // namespace kx
