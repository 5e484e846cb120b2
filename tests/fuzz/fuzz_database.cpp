// One of the species databases (KX_DB_FILE) as a file of any size, the two
// others as shipped: the start-up check, the catalogue grid and every record
// read the program makes from it answer with a French fault or a record,
// and a set the check accepts never fails a later read. The calculator,
// which checks the same files without the program, says the same of them.
#include <cmath>
#include <set>
#include <vector>

#include "calc/data_files.h"
#include "chemistry/database.h"
#include "frame/state.h"
#include "fuzz_support.h"
#include "platform/cp437.h"

using namespace kx;

namespace {

void Require(bool ok, const std::string& fault, const char* what) {
  if (!ok && fault.empty()) fuzz::Broken(std::string(what) + " refused without a message");
}

constexpr std::size_t kReads = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    for (const char* f : {"fic1.fic", "pka.fic", "pks.fic"}) fuzz::PutShippedFile(f);
    fuzz::FreshProgram();
    return true;
  }();
  (void)installed;
  fuzz::PutFile(KX_DB_FILE, data, size);

  std::string fault;
  const bool checked = CheckDatabases(fault);
  Require(checked, fault, "CheckDatabases");
  {
    titration::Catalogue catalogue;
    DataFault data;
    const bool opened = OpenCatalogue(fuzz::ScratchDir(), catalogue, data);
    if (opened != checked || (!checked && data.message != ToUtf8(fault)))
      fuzz::Broken("the calculator's check (" + data.message + ") is not the program's (" + ToUtf8(fault) + ")");
    if (opened && !catalogue.valid()) fuzz::Broken("a checked catalogue not read");
  }
  CatalogueGrid grid;
  fault.clear();
  const bool built = BuildCatalogueGrid(grid, fault);
  Require(built, fault, "BuildCatalogueGrid");
  if (checked && !built) fuzz::Broken("a checked catalogue refused by the grid: " + fault);
  if (!built) {
    // The shipped catalogue with the fuzzed tables: the records the catalogue names.
    fuzz::PutShippedFile("fic1.fic");
    fault.clear();
    if (!BuildCatalogueGrid(grid, fault)) return 0;
  }
  // The reads the program makes from the catalogue's codes, each distinct
  // one once and at most kReads of a kind: each read loads its whole file.
  std::set<int> classes, ligands, cations;
  for (int e = 1; e <= 256; ++e) {
    const INPROD& p = grid[e];
    if (p.CIND <= 0 || p.CIND == 255) continue;
    if (p.CIAB >= 1 && classes.size() < kReads) classes.insert(p.CIAB);
    if (p.CIPR >= 1 && ligands.size() < kReads) ligands.insert(p.CIPR);
    if (p.CJPR >= 1 && cations.size() < kReads) cations.insert(p.CJPR);
  }
  for (int n : classes) {
    PkaRecord r;
    fault.clear();
    bool ok = ReadPka(n, r, fault);
    Require(ok, fault, "ReadPka");
    if (checked && n >= 3 && !ok) fuzz::Broken("a checked class missing: " + fault);
    if (ok && (PkaCount(r) < 0 || PkaCount(r) > 4)) fuzz::Broken("acidity count out of 0..4");
  }
  const int first_cation = cations.empty() ? 1 : *cations.begin();
  std::vector<std::pair<int, int>> pairs;
  for (int l : ligands) pairs.emplace_back(l, first_cation);
  for (int c : cations) pairs.emplace_back(1, c);
  for (auto [l, c] : pairs) {
    PksRecord r;
    fault.clear();
    bool ok = ReadPks(l, c, r, fault);
    Require(ok, fault, "ReadPks");
    if (checked && !ok) fuzz::Broken("a checked pair missing: " + fault);
    if (ok && !std::isfinite(PksValue(r.pks_tenths))) fuzz::Broken("pKs not finite");
  }
  ligands.insert(1);
  ligands.insert(kPksRows);  // a row no product may name
  for (int row : ligands) {
    std::string name;
    fault.clear();
    Require(LigandRowName(grid, row, name, fault), fault, "LigandRowName");
  }
  if (checked) {
    for (auto [l, c] : {std::pair{1, 1}, std::pair{1, kPksCols}, std::pair{kPksRows, 1}, std::pair{kPksRows, kPksCols}}) {
      PksRecord r;
      fault.clear();
      if (!ReadPks(l, c, r, fault)) fuzz::Broken("a pair of a checked table missing: " + fault);
    }
  }
  return 0;
}
