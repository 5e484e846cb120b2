// The three record layouts of the graph archive: "fm1.sim" headers,
// "fm2.sim" curves and "fm3.sim" chemical systems. Each layout is a struct of
// byte arrays (no padding) whose offsets are the file's; Pack and Unpack
// convert to and from the decoded records (little-endian 16-bit integers,
// IEEE doubles, length-prefixed strings).
#pragma once

#include <cstddef>

#include "frame/state.h"

namespace kx {

using ST40 = Str<40>;
using ST120 = Str<120>;

// Header of one saved graph.
struct ENTETE {
  ST40 TITRE;               // title typed when saving, shown by the listing
  bool SANSSYSTEME = false;  // no saved curve is a simulated one
  ST120 LEGTEXTE;           // first 120 characters of LEGENDE
  double XMIN = 0, XMAX = 0, YMIN1 = 0, YMAX1 = 0, YMIN2 = 0, YMAX2 = 0;
  integer NBCOURBES = 0;    // curves of the graph
  integer PREMIERE = 0;     // record of its first curve in fm2.sim
  integer SYSTEME = -1;     // record of its system in fm3.sim, -1 none
};

// One curve: columns of XEI and YEI, rows 1..250, and its name.
struct COURBEREC {
  Tab<integer, 1, 250> COLX{};
  Tab<integer, 1, 250> COLY{};
  ST20 NOM;
};

// What is kept of one product of SELPROD.
struct SYSPROD {
  integer CIND = 0;
  ST11 CNOM;
  byte CTI = 0, CTJ = 0, CIAB = 0, CJAB = 0, CIPR = 0, CJPR = 0;
  double CC = 0, CV = 0;
};

// The chemical system of a graph with simulated curves.
struct SYSTEMEREC {
  Tab<SYSPROD, 1, 6> PROD{};
  Tab<ST11, 1, 6> PSNOM{};
  Tab<Tab<double, 1, 4>, 1, 6> PPKA{};
  Tab<double, 1, 6> PPKS{};
  Tab<double, 1, 12> PPKD{};
  Tab<Tab<integer, 1, 12>, 1, 7> PXST{};
  Tab<Tab<integer, 1, 6>, 1, 7> PXPR{};
  Tab<double, 1, 7> PCINI{}, PCTIT{};
  Tab<Tab<integer, 1, 2>, 1, 6> PASSAGE{};
  integer NPR = 0, NCPLX = 0, NCT = 0, NCTD = 0, NRT = 0, NRTD = 0, NCR = 0;
  double VM = 0, VO = 0;
};

// --- Byte layouts ------------------------------------------------------------
struct EnteteBytes {
  byte TITRE[41];
  byte SANSSYSTEME[1];
  byte LEGTEXTE[121];
  byte XMIN[8], XMAX[8], YMIN1[8], YMAX1[8], YMIN2[8], YMAX2[8];
  byte NBCOURBES[2], PREMIERE[2], SYSTEME[2];
};
static_assert(sizeof(EnteteBytes) == 217);
static_assert(offsetof(EnteteBytes, LEGTEXTE) == 42 && offsetof(EnteteBytes, XMIN) == 163 &&
              offsetof(EnteteBytes, NBCOURBES) == 211 && offsetof(EnteteBytes, SYSTEME) == 215);

struct CourbeBytes {
  byte COLX[250][2];
  byte COLY[250][2];
  byte NOM[21];
};
static_assert(sizeof(CourbeBytes) == 1021);
static_assert(offsetof(CourbeBytes, COLY) == 500 && offsetof(CourbeBytes, NOM) == 1000);

struct SystemeBytes {
  byte CIND[6][2];
  byte CNOM[6][12];
  byte PSNOM[6][12];
  byte CODES[6][6];  // CTI, CTJ, CIAB, CJAB, CIPR, CJPR of each product
  byte CC[6][8];
  byte CV[6][8];
  byte PPKA[24][8];
  byte PPKS[6][8];
  byte PPKD[12][8];
  byte PXST[84];
  byte PXPR[42];
  byte PCINI[7][8];
  byte PCTIT[7][8];
  byte PASSAGE1[6][2];
  byte PASSAGE2[6][2];
  byte NPR[2], NCPLX[2], NCT[2], NCTD[2], NRT[2], NRTD[2], NCR[2];
  byte VM[8], VO[8];
};
static_assert(sizeof(SystemeBytes) == 916);
static_assert(offsetof(SystemeBytes, CODES) == 156 && offsetof(SystemeBytes, PPKA) == 288 &&
              offsetof(SystemeBytes, PXST) == 624 && offsetof(SystemeBytes, PXPR) == 708 &&
              offsetof(SystemeBytes, PCINI) == 750 && offsetof(SystemeBytes, PASSAGE1) == 862 &&
              offsetof(SystemeBytes, NPR) == 886 && offsetof(SystemeBytes, NCR) == 898 &&
              offsetof(SystemeBytes, VM) == 900 && offsetof(SystemeBytes, VO) == 908);

constexpr std::size_t kEnteteBytes = sizeof(EnteteBytes);
constexpr std::size_t kCourbeBytes = sizeof(CourbeBytes);
constexpr std::size_t kSystemeBytes = sizeof(SystemeBytes);

void Pack(const ENTETE& h, EnteteBytes& b);
void Pack(const COURBEREC& r, CourbeBytes& b);
void Pack(const SYSTEMEREC& s, SystemeBytes& b);
// A length byte above the capacity is cut to it.
void Unpack(const EnteteBytes& b, ENTETE& h);
void Unpack(const CourbeBytes& b, COURBEREC& r);
void Unpack(const SystemeBytes& b, SYSTEMEREC& s);

}  // namespace kx
