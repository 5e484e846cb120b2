/*
 * Reads the three species files and turns their fixed-size records into grid entries, acid-base
 * classes and ligand-cation pairs. Load brings a whole file into memory and checks its size,
 * LoadRecord cuts one record out of it, and the Unpack functions decode the bytes. Nothing is
 * cached, so a single-record read loads its file again. The versions with a fault parameter do the
 * work and return false with a message; the versions without it call them and end the program
 * through FatalUnless.
 */
#include "chemistry/database.h"

#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace kx {
namespace {

// File names as the program opens them, and as its messages show them.
struct DbFile {
  const char* name;
  const char* shown;
  // Load requires the file size to be a multiple of this, and LoadRecord multiplies by it to find
  // a record.
  std::size_t record_bytes;
};
constexpr DbFile kCatalogue{"fic1.fic", "FIC1.FIC", kCatalogueRecordBytes};
constexpr DbFile kPka{"pka.fic", "PKA.FIC", kPkaRecordBytes};
constexpr DbFile kPks{"pKs.fic", "PKS.FIC", kPksRecordBytes};

// The fault as the messages show it: "Fichier NAME : what", in CP437.
bool Fault(const DbFile& f, const std::string& what, std::string& fault) {
  // The result is false in every case, so a caller can report and leave with a single return
  // Fault(...).
  fault = Cp437("Fichier " + std::string(f.shown) + " : " + what);
  return false;
}

// The whole file as bytes, checked to hold whole records.
bool Load(const DbFile& f, std::vector<byte>& bytes, std::string& fault) {
  // The name is appended directly, so NOMPROG must already end with any separator the path needs.
  std::string path = NOMPROG.str() + f.name;
  TypedFile file;
  long size = -1;
  // With a record size of 1 the size comes out in bytes; it stays -1 when the file can't be
  // opened.
  if (file.Open(path, 1, TypedFile::Mode::Read)) size = file.Size();
  bytes.clear();
  if (size < 0) {
    fault = Cp437("Lecture impossible du fichier " + std::string(f.shown));
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  // One read of the whole file: reopened with the file's size as the record size.
  if (size > 0) {
    TypedFile whole;
    if (!whole.Open(path, static_cast<std::size_t>(size), TypedFile::Mode::Read) || !whole.Read(bytes.data())) {
      fault = Cp437("Lecture impossible du fichier " + std::string(f.shown));
      return false;
    }
  }
  // An empty file passes this test, since 0 is a multiple of any record size; LoadRecord then
  // reports the wanted record as absent.
  if (bytes.size() % f.record_bytes != 0)
    return Fault(f,
                 "taille de " + std::to_string(bytes.size()) + " octets, qui n'est pas un multiple de " +
                     std::to_string(f.record_bytes) + " (fichier abîmé)",
                 fault);
  return true;
}

// Record number `record` (from 0) of a file, a fault when it is not there.
bool LoadRecord(const DbFile& f, long record, const std::string& what, std::vector<byte>& out, std::string& fault) {
  std::vector<byte> bytes;
  if (!Load(f, bytes, fault)) return false;
  long count = static_cast<long>(bytes.size() / f.record_bytes);
  // The index counts from 0 but the message counts from 1: with 20 records, index 20 is refused as
  // record 21.
  if (record < 0 || record >= count)
    return Fault(f,
                 what + " : enregistrement " + std::to_string(record + 1) + " absent (le fichier en compte " +
                     std::to_string(count) + ")",
                 fault);
  auto first = bytes.begin() + record * static_cast<long>(f.record_bytes);
  out.assign(first, first + static_cast<long>(f.record_bytes));
  return true;
}

// The program's routines end on a fault: the data are part of the installation.
void FatalUnless(bool ok, const std::string& fault) {
  if (!ok) FatalError(fault, 2);
}

// Decodes a length byte followed by N characters, a field of N + 1 bytes. A length byte of 200 in
// an 11-character field yields 11 characters.
template <int N>
Str<N> GetText(const byte* p) {
  // The length byte may not exceed the capacity in a sound file; clamp it rather than read past the field.
  int len = std::min<int>(p[0], N);
  return Str<N>(std::string_view(reinterpret_cast<const char*>(p + 1), static_cast<std::size_t>(len)));
}

template <int N>
void PutText(byte* p, const Str<N>& s) {
  p[0] = static_cast<byte>(s.length());
  // Padding with spaces writes the full N + 1 bytes, so no old buffer content is left in the
  // record.
  for (int i = 0; i < N; ++i) p[1 + i] = static_cast<byte>(i < s.length() ? s.s[i] : ' ');
}

}  // namespace

bool BuildCatalogueGrid(CatalogueGrid& grid, std::string& fault) {
  for (int r = 1; r <= kGridRows; ++r) {
    for (int c = 1; c <= kGridCols; ++c) {
      INPROD empty;
      empty.CNOM = "           ";
      empty.CTI = static_cast<byte>(c);
      empty.CTJ = static_cast<byte>(r);
      grid[GridEntry(c, r)] = empty;
    }
  }
  std::vector<byte> bytes;
  // On failure here the grid has already been blanked, and a bad record further on leaves it
  // partly filled, so callers should not use it after false.
  if (!Load(kCatalogue, bytes, fault)) return false;
  std::size_t count = bytes.size() / kCatalogueRecordBytes;
  for (std::size_t k = 0; k < count; ++k) {
    INPROD p = UnpackInprod(bytes.data() + k * kCatalogueRecordBytes, kCatalogueRecordBytes);
    // Both coordinates are checked before indexing because a bad column can land on another valid
    // cell: column 5, row 1 would give entry 5, which is column 1, row 2.
    if (p.CTI < 1 || p.CTI > kGridCols || p.CTJ < 1 || p.CTJ > kGridRows)
      return Fault(kCatalogue,
                   "enregistrement " + std::to_string(k + 1) + " (" + ToUtf8(p.CNOM.str()) + ") placé en colonne " +
                       std::to_string(p.CTI) + ", ligne " + std::to_string(p.CTJ) +
                       ", hors de la grille de 4 colonnes sur 64 lignes",
                   fault);
    grid[GridEntry(p.CTI, p.CTJ)] = p;
  }
  // Written after the file's records, so it replaces whatever one of them put in entry 4.
  INPROD fresh;
  fresh.CIND = 255;
  fresh.CNOM = TMC[87];
  fresh.CTI = 4;
  fresh.CTJ = 1;
  grid[GridEntry(4, 1)] = fresh;
  return true;
}

void BuildCatalogueGrid(CatalogueGrid& grid) {
  std::string fault;
  FatalUnless(BuildCatalogueGrid(grid, fault), fault);
}

bool CheckDatabases(std::string& fault) {
  std::vector<byte> bytes;
  // The view is built anew at each call because Load refills the buffer; a view kept from before a
  // Load must not be used after it.
  auto text = [&bytes] { return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()); };
  if (!Load(kPka, bytes, fault)) return false;
  // Kept now because the buffer is reused; the catalogue check below needs the number of acid-base
  // classes, so pka.fic has to be loaded first.
  const std::size_t classes = bytes.size() / kPkaRecordBytes;
  if (std::string what = PkaFault(text()); !what.empty()) return Fault(kPka, what, fault);
  if (!Load(kPks, bytes, fault)) return false;
  if (std::string what = PksFault(text()); !what.empty()) return Fault(kPks, what, fault);
  if (!Load(kCatalogue, bytes, fault)) return false;
  if (std::string what = Fic1Fault(text(), classes); !what.empty()) return Fault(kCatalogue, what, fault);
  return true;
}

void CheckDatabases() {
  std::string fault;
  FatalUnless(CheckDatabases(fault), fault);
}

bool ReadPka(int n, PkaRecord& record, std::string& fault) {
  std::vector<byte> r;
  // Class 1 is record 0, and class 0 becomes index -1, which LoadRecord refuses. The caller's
  // record is left unchanged on failure.
  if (!LoadRecord(kPka, n - 1L, "classe acide-base " + std::to_string(n), r, fault)) return false;
  record = UnpackPka(r.data());
  return true;
}

PkaRecord ReadPka(int n) {
  PkaRecord r;
  std::string fault;
  FatalUnless(ReadPka(n, r, fault), fault);
  return r;
}

bool ReadPks(int ligand_row, int cation_col, PksRecord& record, std::string& fault) {
  const std::string pair = "couple ligand " + std::to_string(ligand_row) + ", cation " + std::to_string(cation_col);
  // The index alone would not catch a bad column: row 1, column 41 gives index 40, the record of
  // row 2, column 1.
  if (ligand_row < 1 || ligand_row > kPksRows || cation_col < 1 || cation_col > kPksCols)
    return Fault(kPks, pair + " hors de la table de 40 ligands sur 40 cations", fault);
  // Records run row by row: row 3, column 5 is 2 x 40 + 4 = index 84.
  long index = (ligand_row - 1L) * kPksCols + (cation_col - 1L);
  std::vector<byte> r;
  if (!LoadRecord(kPks, index, pair, r, fault)) return false;
  record = UnpackPks(r.data());
  return true;
}

PksRecord ReadPks(int ligand_row, int cation_col) {
  PksRecord r;
  std::string fault;
  FatalUnless(ReadPks(ligand_row, cation_col, r, fault), fault);
  return r;
}

// True with an empty name means no entry has this row; false means pka.fic could not supply the
// class.
bool LigandRowName(const CatalogueGrid& grid, int ligand_row, std::string& name, std::string& fault) {
  name.clear();
  if (ligand_row == 1) {
    name = "HO-";
    return true;
  }
  for (int e = 3; e <= 249; ++e) {
    const INPROD& p = grid[e];
    // The search stops at the first match, so grid order decides which name is shown when several
    // entries share a row.
    if (p.CIPR != ligand_row) continue;
    // A ligand without acid-base record would send the program to a record
    // before the first; its own name is the sound answer.
    if (p.CIAB < 1) {
      name = p.CNOM.str();
      return true;
    }
    PkaRecord r;
    if (!ReadPka(p.CIAB, r, fault)) return false;
    name = r.name.str();
    return true;
  }
  return true;
}

std::string LigandRowName(const CatalogueGrid& grid, int ligand_row) {
  std::string name, fault;
  FatalUnless(LigandRowName(grid, ligand_row, name, fault), fault);
  return name;
}

int PkaCount(const PkaRecord& r) {
  // Tenths of 48, 0, 0, 0 give 1 and 21, 72, 123, 0 give 3. A zero pK1 beside a non-zero pK2 is
  // still counted, so 0, 92, 0, 0 gives 2.
  if (r.pk_tenths[1] == 0 && r.pk_tenths[2] == 0) return 0;
  int n = 4;
  for (int j = 2; j <= 4; ++j)
    if (r.pk_tenths[j] == 0) --n;
  return n;
}

// Layout: full name in bytes 0 to 21, base-form name in 22 to 33, the four pK in 34 to 37.
// UnpackPka must keep the same offsets.
void PackPka(const PkaRecord& r, byte* out) {
  PutText(out, r.full_name);
  PutText(out + 22, r.name);
  for (int j = 1; j <= 4; ++j) out[33 + j] = r.pk_tenths[j];
}

PkaRecord UnpackPka(const byte* in) {
  PkaRecord r;
  r.full_name = GetText<21>(in);
  r.name = GetText<11>(in + 22);
  for (int j = 1; j <= 4; ++j) r.pk_tenths[j] = in[33 + j];
  return r;
}

void PackPks(const PksRecord& r, byte* out) {
  out[0] = r.ligand_count;
  out[1] = r.cation_count;
  // Going through an unsigned 16-bit value makes the byte split well defined for negative numbers:
  // -5 becomes 0xFFFB, stored as FB then FF.
  auto u = static_cast<std::uint16_t>(r.pks_tenths);
  out[2] = static_cast<byte>(u & 0xFF);
  out[3] = static_cast<byte>(u >> 8);
  for (int n = 1; n <= 6; ++n) out[3 + n] = r.logb_fifths[n];
}

PksRecord UnpackPks(const byte* in) {
  PksRecord r;
  r.ligand_count = in[0];
  r.cation_count = in[1];
  // Low byte first, as PackPks wrote it: bytes 2C and 01 give 300, a pKs of 30.0.
  r.pks_tenths = static_cast<integer>(static_cast<std::uint16_t>(in[2] | (in[3] << 8)));
  for (int n = 1; n <= 6; ++n) r.logb_fifths[n] = in[3 + n];
  return r;
}

}  // namespace kx
