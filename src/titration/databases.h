// The checks the program makes of its three databases at its start, on
// their bytes as read: the catalogue (fic1.fic), the acid-base table
// (pka.fic) and the pair table (pks.fic). Each gives what is wrong with the
// first bad record, in French and UTF-8, without the file's name (the
// caller says it as it shows it); empty when the file is sound. The
// program's start and the calculator make the same checks with them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

constexpr std::size_t kFic1RecordBytes = 22;
constexpr std::size_t kPkaRecordBytes = 38;
constexpr std::size_t kPksRecordBytes = 10;
constexpr long kPksTableRows = 40;  // ligands (1 = hydroxide)
constexpr long kPksTableCols = 40;  // cations

// A name's length byte beyond its field.
std::string PkaFault(std::string_view pka);
// Not 40 x 40 records, or a precipitate the model cannot hold.
std::string PksFault(std::string_view pks);
// A record out of the grid, or naming what the two tables do not hold
// (`classes`: the acid-base table's records).
std::string Fic1Fault(std::string_view fic1, std::size_t classes);

}  // namespace kx
