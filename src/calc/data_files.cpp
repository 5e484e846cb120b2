#include "calc/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "titration/text.h"

namespace kx {
namespace {

constexpr std::size_t kCatalogueRecord = 22, kPkaRecord = 38, kPksRecord = 10;
constexpr long kPksRows = 40, kPksCols = 40;

// A database as the program opens it and as its messages show it.
struct Db {
  const char* name;
  const char* shown;
  std::size_t record;
};
constexpr Db kFic1{"fic1.fic", "FIC1.FIC", kCatalogueRecord};
constexpr Db kPka{"pka.fic", "PKA.FIC", kPkaRecord};
constexpr Db kPks{"pks.fic", "PKS.FIC", kPksRecord};

bool Damaged(const Db& db, const std::string& what, DataFault& fault) {
  fault = {"Fichier " + std::string(db.shown) + " : " + what, true};
  return false;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole file, checked to hold whole records.
bool Load(const std::string& directory, const Db& db, std::string& bytes, DataFault& fault) {
  bytes.clear();
  const int fd = ::open((directory + db.name).c_str(), O_RDONLY | O_CLOEXEC);
  bool read_whole = fd >= 0;
  char buf[1 << 14];
  while (read_whole) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) read_whole = false;
    else bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  if (!read_whole) {
    fault = {"Lecture impossible du fichier " + std::string(db.shown), true};
    return false;
  }
  if (bytes.size() % db.record != 0)
    return Damaged(db,
                   "taille de " + std::to_string(bytes.size()) + " octets, qui n'est pas un multiple de " +
                       std::to_string(db.record) + " (fichier abîmé)",
                   fault);
  return true;
}

unsigned Byte(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

bool CheckPka(const std::string& pka, DataFault& fault) {
  for (std::size_t k = 0; k < pka.size() / kPkaRecord; ++k) {
    const std::size_t r = k * kPkaRecord;
    // A name's length byte beyond its field means the record is not one.
    if (Byte(pka, r) > 21 || Byte(pka, r + 22) > 11)
      return Damaged(kPka,
                     "classe acide-base " + std::to_string(k + 1) + " : longueur de nom " +
                         std::to_string(Byte(pka, r) > 21 ? Byte(pka, r) : Byte(pka, r + 22)) +
                         " hors du champ (fichier abîmé)",
                     fault);
  }
  return true;
}

bool CheckPks(const std::string& pks, DataFault& fault) {
  const long pairs = static_cast<long>(pks.size() / kPksRecord);
  if (pairs != kPksRows * kPksCols)
    return Damaged(kPks,
                   std::to_string(pairs) + " enregistrements au lieu de " + std::to_string(kPksRows * kPksCols) +
                       " (table de 40 ligands sur 40 cations incomplète)",
                   fault);
  // A precipitate takes 1 to 6 particles of each kind and a pKs below 60,
  // as the conditions editor accepts it; the complexes' bytes are all usable.
  for (long k = 0; k < pairs; ++k) {
    const std::size_t r = static_cast<std::size_t>(k) * kPksRecord;
    const unsigned ligands = Byte(pks, r), cations = Byte(pks, r + 1);
    const int tenths = static_cast<std::int16_t>(static_cast<std::uint16_t>(Byte(pks, r + 2) | Byte(pks, r + 3) << 8));
    if (tenths <= 0) continue;
    std::string what;
    if (ligands < 1 || ligands > 6 || cations < 1 || cations > 6)
      what = "précipité de " + std::to_string(ligands) + " ligands et " + std::to_string(cations) +
             " cations, de 1 à 6 attendus";
    else if (tenths >= 600)
      what = "pKs " + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " hors de 0..60";
    if (!what.empty())
      return Damaged(kPks,
                     "couple ligand " + std::to_string(k / kPksCols + 1) + ", cation " +
                         std::to_string(k % kPksCols + 1) + " (enregistrement " + std::to_string(k + 1) +
                         ") : " + what + " (fichier abîmé)",
                     fault);
  }
  return true;
}

bool CheckFic1(const std::string& fic1, std::size_t classes, DataFault& fault) {
  for (std::size_t k = 0; k < fic1.size() / kCatalogueRecord; ++k) {
    const std::size_t r = k * kCatalogueRecord;
    const unsigned length = Byte(fic1, r + 2);
    const std::string name = NameToUtf8(fic1.substr(r + 3, length < 11 ? length : 11));
    const unsigned column = Byte(fic1, r + 14), row = Byte(fic1, r + 15);
    const unsigned ciab = Byte(fic1, r + 16), cjab = Byte(fic1, r + 17);
    const unsigned cipr = Byte(fic1, r + 18), cjpr = Byte(fic1, r + 19);
    std::string what;
    if (length > 11)
      what = "longueur de nom " + std::to_string(length) + " hors du champ de 11";
    else if (column < 1 || column > 4 || row < 1 || row > 64)
      what = "placé en colonne " + std::to_string(column) + ", ligne " + std::to_string(row) +
             ", hors de la grille de 4 colonnes sur 64 lignes";
    else if (ciab >= 3 && (ciab > 249 || ciab > classes))
      what = "classe acide-base " + std::to_string(ciab) + " absente de PKA.FIC (" + std::to_string(classes) +
             " classes)";
    else if (cjab > 4)
      what = std::to_string(cjab) + " protons, au plus 4";
    else if (cipr > kPksRows)
      what = "ligand " + std::to_string(cipr) + " hors de PKS.FIC (40 ligands)";
    else if (cjpr > kPksCols)
      what = "cation " + std::to_string(cjpr) + " hors de PKS.FIC (40 cations)";
    if (!what.empty()) return Damaged(kFic1, "enregistrement " + std::to_string(k + 1) + " (" + name + ") : " + what, fault);
  }
  return true;
}

}  // namespace

std::string ProgramDirectory(const char* argv0) {
  std::string path;
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0)
    path.assign(buf, static_cast<std::size_t>(n));
  else if (argv0)
    path = argv0;
  const std::size_t sep = path.find_last_of('/');
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

bool OpenCatalogue(const std::string& directory, titration::Catalogue& catalogue, DataFault& fault) {
  for (const Db& db : {kFic1, kPka, kPks})
    if (!IsFile(directory + db.name)) {
      fault = {std::string("fichier ") + db.name + " absent du dossier du programme (" + directory + ")", false};
      return false;
    }
  // In the order of the program's start: a damaged file is named before
  // any product is read from it.
  std::string fic1, pka, pks;
  if (!Load(directory, kPka, pka, fault) || !CheckPka(pka, fault) || !Load(directory, kPks, pks, fault) ||
      !CheckPks(pks, fault) || !Load(directory, kFic1, fic1, fault) || !CheckFic1(fic1, pka.size() / kPkaRecord, fault))
    return false;
  std::string error;
  catalogue = titration::Catalogue::FromBytes(std::move(fic1), std::move(pka), std::move(pks), error);
  if (!catalogue.valid()) {
    fault = {error, true};
    return false;
  }
  return true;
}

}  // namespace kx
