// The three species database files beside the program: the catalogue
// (fic1.fic), the acid-base table (pka.fic) and the ligand x cation pair
// table (pks.fic). Each routine opens its file, reads and closes it; an
// unreadable file, a size that is not a whole number of records, a record
// beyond its end or a catalogue cell outside the grid is fatal (FatalError
// naming the file and record, exit code 2), as the data are part of the
// installation.
#pragma once

#include <string>

#include "frame/state.h"
#include "titration/databases.h"  // the record sizes and the start's checks of the bytes

namespace kx {

constexpr int kPksRows = 40;  // ligand rows (1 = hydroxide)
constexpr int kPksCols = 40;  // cation columns
constexpr int kGridCols = 4;
constexpr int kGridRows = 64;

// An acid-base class: record n (1-based) of pka.fic.
struct PkaRecord {
  Str<21> full_name;         // first 22 bytes: the system's full name (display only)
  ST11 name;                 // name of the base form L
  Tab<byte, 1, 4> pk_tenths; // pK1..pK4 x 10, increasing, 0 absent
};

// A (ligand, cation) pair of pks.fic.
struct PksRecord {
  byte ligand_count = 0;     // ligand particles in the precipitate (row 1: hydroxide ions)
  byte cation_count = 0;     // cation particles in the precipitate
  integer pks_tenths = 0;    // pKs x 10; <= 0 no precipitate
  Tab<byte, 1, 6> logb_fifths;  // log beta_n x 5; 0 no complex
};

// Catalogue grid: 256 entries, entry c + 4 (r - 1) for column c, row r; the
// new-product entry (CIND 255, name TMC[87]) at column 4, row 1.
using CatalogueGrid = Tab<INPROD, 1, 256>;
inline int GridEntry(int column, int row) { return column + kGridCols * (row - 1); }
// Empty cells first, then every record of fic1.fic in file order (a later
// record for the same cell wins), then the new-product entry.
void BuildCatalogueGrid(CatalogueGrid& grid);

// Start-up check that the three files are whole: whole records, every
// catalogue record inside the grid and pointing at records that exist, and
// pks.fic exactly 40 x 40 records; and that each record holds what the
// model can use: names within their fields, precipitates of 1 to 6
// particles of each kind with a pKs below 60. Fatal (as above) on the first
// fault, naming its record, so a session never ends halfway on a missing or
// meaningless record.
void CheckDatabases();

PkaRecord ReadPka(int n);            // acid-base class n >= 1
PksRecord ReadPks(int ligand_row, int cation_col);

// The same routines answering a fault with its message (CP437, as the
// program would show it) and false in place of ending the program, for
// readers of files that did not come with the installation.
bool CheckDatabases(std::string& fault);
bool BuildCatalogueGrid(CatalogueGrid& grid, std::string& fault);
bool ReadPka(int n, PkaRecord& record, std::string& fault);
bool ReadPks(int ligand_row, int cation_col, PksRecord& record, std::string& fault);
bool LigandRowName(const CatalogueGrid& grid, int ligand_row, std::string& name, std::string& fault);
// Display name of ligand row I: "HO-" for row 1, else the base-form name of
// the first catalogue entry (3..249) with that CIPR (that entry's own name if
// it has no acid-base class); empty when none.
std::string LigandRowName(const CatalogueGrid& grid, int ligand_row);

// Conversions of the stored numbers.
inline double PkValue(byte tenths) { return tenths / 10.0; }
inline double PksValue(integer tenths) { return tenths > 0 ? tenths / 10.0 : 0.0; }  // 0: no precipitate
inline double LogBetaValue(byte fifths) { return fifths / 5.0; }                   // 0: no complex
// Acidities of a class: non-zero pK2..pK4 plus one, none when pK1 and pK2 are both 0.
int PkaCount(const PkaRecord& r);

// Byte layouts, for the generator and tests.
void PackPka(const PkaRecord& r, byte* out);
PkaRecord UnpackPka(const byte* in);
void PackPks(const PksRecord& r, byte* out);
PksRecord UnpackPks(const byte* in);

}  // namespace kx
