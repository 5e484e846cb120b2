// The catalogue picker of the definition screen and its product information
// screen. The grid shows 13 rows of the catalogue at a time inside the
// catalogue box (columns 31..77, screen rows 7..19); a highlighted cell moves
// over it, and "C" opens, for the cell under the cursor, the list of its
// acid-base constants and of the precipitates and complexes it forms with
// the other catalogue products.
#pragma once

#include <string>
#include <vector>

#include "chemistry/database.h"

namespace kx {

// Screen position of a grid cell while `first` is the first visible row.
inline int CellX(int column) { return 11 * column + 22; }
inline int CellY(int row, int first) { return row - first + 7; }

// Clears screen rows 7..19 from column 31 and writes the names of grid rows
// first..first+12 (never beyond row 61) in normal colours.
void ShowCatalogueRows(const CatalogueGrid& grid, int first = 1);

// Runs the picker from column 1, row 1, first visible row 1. Returns true
// with the chosen cell in column and row when Enter was pressed, false when
// it was left (Esc, Home, Left in column 1); column and row then hold the
// cell last highlighted. Status line TML[9]; clears screen row 24 on leaving.
bool PickFromCatalogue(const CatalogueGrid& grid, int& column, int& row);

// The information screen of grid entry `entry`, drawn over the catalogue
// rows; returns on Enter or Esc with the grid redrawn from `first` and the
// status line TML[9]. Reads pka.fic and pks.fic.
void ShowProductInfo(const CatalogueGrid& grid, int entry, int first);

// The 42 text lines of the information screen (47 characters each): line 1
// the acid-base constants, line 2 the header of the partner table, lines
// 3..42 one partner each.
std::vector<std::string> ProductInfoLines(const CatalogueGrid& grid, int entry);

}  // namespace kx
