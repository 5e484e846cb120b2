// Builder of the three species database files from their human-readable
// sources (catalogue.csv, acidbase.csv, pairs.csv). It checks every line and
// produces the byte images of fic1.fic, pka.fic and pks.fic. Kept apart from
// the program's own code: the build runs it before the program exists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::species {

constexpr int kGridColumns = 4;
constexpr int kGridRows = 64;
constexpr int kPickableRows = 62;  // rows 63 and 64 are never shown
constexpr int kPksRows = 40;
constexpr int kPksColumns = 40;
constexpr std::size_t kCatalogueRecordBytes = 22;
constexpr std::size_t kPkaRecordBytes = 38;
constexpr std::size_t kPksRecordBytes = 10;

// One refused source line.
struct Diagnostic {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string reason;
};
std::string Format(const Diagnostic& d);  // "file:line: reason"

struct SourceFile {
  std::string name;  // for messages
  std::string text;  // UTF-8
};
struct Sources {
  SourceFile acidbase, pairs, catalogue;
};

struct AcidBaseClass {
  int number = 0;                // class number (record number + 1)
  std::string full_name;         // CP437
  std::string base;              // base form L
  std::array<int, 4> pk_tenths{};  // 0 absent
  int line = 0;
};

struct Ligand {
  int row = 0;
  std::string name;
  int acidbase_class = 0;
  int line = 0;
};

struct Cation {
  int column = 0;
  std::string name;
  int line = 0;
};

struct PairRecord {
  std::uint8_t ligand_count = 0;
  std::uint8_t cation_count = 0;
  std::int16_t pks_tenths = 0;
  std::array<std::uint8_t, 6> logb_fifths{};
};

struct Product {
  int column = 0, row = 0, number = 0;
  std::string name;  // CP437
  int ciab = 0, cjab = 0, cipr = 0, cjpr = 0, ccond = 0, ceps = 0;
  int line = 0;
  int Entry() const { return column + kGridColumns * (row - 1); }
};

struct Database {
  std::vector<AcidBaseClass> classes;  // class n at index n - 1
  std::vector<Ligand> ligands;
  std::vector<Cation> cations;
  std::array<PairRecord, kPksRows * kPksColumns> pairs{};  // (row - 1) * 40 + (column - 1)
  std::vector<Product> products;       // in source order
};

// Parses and checks the three sources. Returns false, with every refused
// line in `errors`, when any check fails; db is then incomplete.
bool BuildDatabase(const Sources& sources, Database& db, std::vector<Diagnostic>& errors);

// File images. Names are stored padded with blanks to their capacity.
std::vector<std::uint8_t> CatalogueImage(const Database& db);
std::vector<std::uint8_t> PkaImage(const Database& db);
std::vector<std::uint8_t> PksImage(const Database& db);

// Helpers, exposed for the tests.
// UTF-8 to CP437; false when a character has no CP437 code or the UTF-8 is malformed.
bool Utf8ToCp437(std::string_view utf8, std::string& out);
// Splits one CSV line ("" escapes a quote inside a quoted field); false on an
// unterminated quote or text after a closing quote.
bool SplitCsv(std::string_view line, std::vector<std::string>& fields);
// Empty when `name` reads back as the program reads constituent names (charge
// at the end, no blank), else the reason.
std::string CheckConstituentName(std::string_view name);
// Charge as the program reads it from a name: sign before the first blank,
// times a digit 2..4 just before the sign.
int ChargeOf(std::string_view name);

}  // namespace kx::species
