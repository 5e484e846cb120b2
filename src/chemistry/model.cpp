#include "chemistry/model.h"

#include <cstdlib>
#include <limits>

#include "chemistry/database.h"
#include "chemistry/names.h"
#include "frame/textui.h"

namespace kx {
namespace {

constexpr const char* kBlank11 = "           ";

// Log beta per particle of complex c; an entry without any coefficient (left
// by the conditions editor) counts as the weakest of all.
double ComplexRatio(int c) {
  int particles = 0;
  for (int r = 1; r <= 7; ++r) particles += std::abs(PXST[r][c]);
  if (particles == 0) return -std::numeric_limits<double>::infinity();
  return PPKD[c] / particles;
}

void RemoveComplexColumn(int c) {
  for (int k = c; k < 12; ++k) {
    PPKD[k] = PPKD[k + 1];
    for (int r = 1; r <= 7; ++r) PXST[r][k] = PXST[r][k + 1];
  }
  PPKD[12] = 0;
  for (int r = 1; r <= 7; ++r) PXST[r][12] = 0;
}

void RemovePrecipitateColumn(int p) {
  for (int k = p; k < 6; ++k) {
    PPKS[k] = PPKS[k + 1];
    for (int r = 1; r <= 7; ++r) PXPR[r][k] = PXPR[r][k + 1];
  }
  PPKS[6] = 0;
  for (int r = 1; r <= 7; ++r) PXPR[r][6] = 0;
}

// Constituent row of product x in PXST/PXPR.
int Row(int x) { return PASSAGE[x][1] + 1; }

// Complexes and precipitates of one pks.fic record. Rows are component rows.
void AddPair(const PksRecord& rec, int ligand_row, int ligand_sign, int cation_row, int& dropped) {
  if (rec.pks_tenths > 0) {
    if (!AddPrecipitate(rec.pks_tenths / 10.0, cation_row, rec.cation_count, ligand_row,
                        ligand_sign * rec.ligand_count))
      ++dropped;
  }
  for (int n = 1; n <= 6; ++n)
    if (rec.logb_fifths[n] > 0) AddComplex(rec.logb_fifths[n] / 5.0, ligand_row, ligand_sign * n, cation_row, 1);
}

// Whether a product before b has b's constituent and the same ligand (or
// cation) number: an acid and its salt share one constituent, whose pairs with
// the new product must enter the model once.
bool LigandSeen(int b) {
  for (int a = 1; a < b; ++a)
    if (PASSAGE[a][1] == PASSAGE[b][1] && SELPROD[a].CIPR == SELPROD[b].CIPR) return true;
  return false;
}

bool CationSeen(int b) {
  for (int a = 1; a < b; ++a)
    if (PASSAGE[a][1] == PASSAGE[b][1] && SELPROD[a].CJPR == SELPROD[b].CJPR) return true;
  return false;
}

// Complexes and precipitates of new product n with the earlier products and
// with hydroxide, in the order of the products; each constituent pairs once.
int ReadPairs(int n) {
  int dropped = 0;
  const INPROD& N = SELPROD[n];
  // A product without constituent (strong acid or base) has no row of its own
  // in the model, so it takes part in no complex or precipitate.
  if (PASSAGE[n][1] == 0) return 0;
  if (N.CJPR > 0) {
    for (int b = 1; b < n; ++b) {
      if (SELPROD[b].CIPR > 1 && PASSAGE[b][1] > 0 && !LigandSeen(b))
        AddPair(ReadPks(SELPROD[b].CIPR, N.CJPR), Row(b), 1, Row(n), dropped);
    }
    AddPair(ReadPks(1, N.CJPR), 1, -1, Row(n), dropped);
  }
  if (N.CIPR > 1) {
    for (int b = 1; b < n; ++b) {
      if (SELPROD[b].CJPR > 0 && PASSAGE[b][1] > 0 && !CationSeen(b))
        AddPair(ReadPks(N.CIPR, SELPROD[b].CJPR), Row(n), 1, Row(b), dropped);
    }
  }
  return dropped;
}

}  // namespace

bool AddComplex(double logb, int row_a, int coef_a, int row_b, int coef_b) {
  int column;
  if (NCPLX < 12) {
    column = ++NCPLX;
  } else {
    double smallest = 50;
    int weakest = 0;
    for (int c = 1; c <= 12; ++c) {
      double ratio = ComplexRatio(c);
      if (ratio < smallest) {
        smallest = ratio;
        weakest = c;
      }
    }
    double ratio = logb / (std::abs(coef_a) + std::abs(coef_b));
    if (weakest == 0 || !(ratio > smallest)) return false;
    RemoveComplexColumn(weakest);
    column = 12;
  }
  for (int r = 1; r <= 7; ++r) PXST[r][column] = 0;
  PPKD[column] = logb;
  PXST[row_a][column] = static_cast<integer>(coef_a);
  PXST[row_b][column] = static_cast<integer>(coef_b);
  return true;
}

bool AddPrecipitate(double pks, int row_a, int coef_a, int row_b, int coef_b) {
  if (NPR >= 6) return false;
  int p = ++NPR;
  for (int r = 1; r <= 7; ++r) PXPR[r][p] = 0;
  PPKS[p] = pks;
  PXPR[row_a][p] = static_cast<integer>(coef_a);
  PXPR[row_b][p] = static_cast<integer>(coef_b);
  return true;
}

void CHARGECONC(int a) {
  int k = PASSAGE[a][1];
  double s = PRODUIT.CIAB == 2 ? -1.0 : 1.0;
  Tab<double, 1, 7>& target = PRODUIT.CV > 0 ? PCINI : PCTIT;
  target[k + 1] += s * PRODUIT.CC;
  if (k > 0) target[1] += PRODUIT.CJAB * PRODUIT.CC;
}

int TRANSF(bool nouveau) {
  const int n = NCTD;
  PASSAGE[n][1] = NCT;
  PASSAGE[n][2] = PRODUIT.CV > 0 ? 2 : 1;
  bool shared = false;
  if (PRODUIT.CIAB == 1 || PRODUIT.CIAB == 2) {
    PASSAGE[n][1] = 0;
    --NCT;
  } else if (!nouveau && n > 1) {
    for (int b = 1; b < n; ++b) {
      if (SELPROD[b].CIND == PRODUIT.CIND || (SELPROD[b].CIAB == PRODUIT.CIAB && PRODUIT.CIAB > 0)) {
        PASSAGE[n][1] = PASSAGE[b][1];
        shared = true;
      }
    }
    if (shared) --NCT;
  }
  CHARGECONC(n);
  int dropped = 0;
  const int k = PASSAGE[n][1];
  if (!shared && k > 0) {
    if (nouveau) {
      for (int i = 1; i <= NPK; ++i) PPKA[k][NPK - i + 1] = PK[i];
      PNPK[k] = NPK;
      PSNOM[k] = NOM2;
    } else {
      if (PRODUIT.CIAB == 0) PSNOM[k] = PRODUIT.CNOM;
      if (PRODUIT.CIAB > 2) {
        PkaRecord rec = ReadPka(PRODUIT.CIAB);
        PSNOM[k] = rec.name;
        for (int j = 1; j <= 4; ++j) PPKA[k][j] = rec.pk_tenths[j] / 10.0;
        int zeros = 0;
        for (int j = 2; j <= 4; ++j)
          if (PPKA[k][j] == 0) ++zeros;
        PNPK[k] = static_cast<integer>(4 - zeros);
        if (PPKA[k][1] == 0 && PPKA[k][2] == 0) PNPK[k] = 0;
      }
      dropped = ReadPairs(n);
    }
  }
  if (dropped > 0) MES(Cp437("Plus de 6 précipités : " + std::to_string(dropped) + " non retenu(s)"));
  LEGENDER();
  return dropped;
}

void SUPPRESS(int a) {
  PRODUIT = SELPROD[a];
  const int k = PASSAGE[a][1];
  const bool beaker = PRODUIT.CV > 0;
  Tab<double, 1, 7>& target = beaker ? PCINI : PCTIT;
  if (PRODUIT.CV == 0) --NRT;
  int count = 0;
  for (int b = 1; b <= NCTD; ++b)
    if (PASSAGE[b][1] == k) ++count;
  if (count == 1 && k > 0) {
    for (int b = 1; b <= NCTD; ++b)
      if (b != a && PASSAGE[b][1] > k) --PASSAGE[b][1];
    for (int j = k; j < NCT; ++j) {
      PPKA[j] = PPKA[j + 1];
      PNPK[j] = PNPK[j + 1];
    }
    PPKA[NCT].fill(0);
    PNPK[NCT] = 0;
    for (int c = 1; c <= NCPLX;) {
      if (PXST[k + 1][c] != 0) {
        RemoveComplexColumn(c);
        --NCPLX;
      } else {
        ++c;
      }
    }
    for (int r = k + 1; r <= NCT; ++r) PXST[r] = PXST[r + 1];
    PXST[NCT + 1].fill(0);
    for (int p = 1; p <= NPR;) {
      if (PXPR[k + 1][p] != 0) {
        RemovePrecipitateColumn(p);
        --NPR;
      } else {
        ++p;
      }
    }
    for (int r = k + 1; r <= NCT; ++r) PXPR[r] = PXPR[r + 1];
    PXPR[NCT + 1].fill(0);
    target[1] -= PRODUIT.CJAB * PRODUIT.CC;
    for (int j = k; j < NCT; ++j) {
      PSNOM[j] = PSNOM[j + 1];
      PCINI[j + 1] = PCINI[j + 2];
      PCTIT[j + 1] = PCTIT[j + 2];
    }
    PSNOM[NCT] = kBlank11;
    PCINI[NCT + 1] = 0;
    PCTIT[NCT + 1] = 0;
    --NCT;
  } else if (k > 0) {
    target[1] -= PRODUIT.CJAB * PRODUIT.CC;
    target[k + 1] -= PRODUIT.CC;
  } else {
    target[1] += PRODUIT.CIAB == 1 ? -PRODUIT.CC : PRODUIT.CC;
  }
  // KEPT: the increments (DPKA, DPKD, DPKS, DCINI, DCTIT) are not renumbered.
  for (int b = a; b < 6; ++b) PASSAGE[b] = PASSAGE[b + 1];
  PASSAGE[6].fill(0);
  for (int b = a; b < NCTD; ++b) SELPROD[b] = SELPROD[b + 1];
  SELPROD[NCTD] = PRODUIT0;
  --NCTD;
  LEGENDER();
}

}  // namespace kx
