/*
 * Finds the three species databases in a directory, checks them and builds the titration catalogue
 * from their bytes. OpenCatalogue first makes sure that the three files are there, then loads and
 * checks them one after the other, stopping at the first fault, which it describes in a DataFault.
 * An unreadable or inconsistent file is marked as damaged, an absent one is not. The directory is
 * joined to the file names as it stands, so it needs the final slash that ProgramDirectory leaves
 * on its result.
 */
#include "calc/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "titration/databases.h"
#include "titration/text.h"

namespace kx {
namespace {

// A database as the program opens it and as its messages show it.
struct Db {
  const char* name;
  // Used in the messages about damage and failed reads; the message for an absent file gives name
  // instead.
  const char* shown;
  std::size_t record;
};
constexpr Db kFic1{"fic1.fic", "FIC1.FIC", kFic1RecordBytes};
constexpr Db kPka{"pka.fic", "PKA.FIC", kPkaRecordBytes};
constexpr Db kPks{"pks.fic", "PKS.FIC", kPksRecordBytes};

// Returning false lets the checks end with what.empty() || Damaged(...), which fills fault only
// when there is something to report.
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
  // An empty file passes this test, since 0 leaves no remainder.
  if (bytes.size() % db.record != 0)
    return Damaged(db,
                   "taille de " + std::to_string(bytes.size()) + " octets, qui n'est pas un multiple de " +
                       std::to_string(db.record) + " (fichier abîmé)",
                   fault);
  return true;
}

bool CheckPka(const std::string& pka, DataFault& fault) {
  const std::string what = PkaFault(pka);
  return what.empty() || Damaged(kPka, what, fault);
}

bool CheckPks(const std::string& pks, DataFault& fault) {
  const std::string what = PksFault(pks);
  return what.empty() || Damaged(kPks, what, fault);
}

bool CheckFic1(const std::string& fic1, std::size_t classes, DataFault& fault) {
  const std::string what = Fic1Fault(fic1, classes);
  return what.empty() || Damaged(kFic1, what, fault);
}

}  // namespace

std::string ProgramDirectory(const char* argv0) {
  std::string path;
  char buf[4096];
  // readlink adds no final zero, so n delimits the path: "/opt/k/calc" gives "/opt/k/". A path
  // without a slash gives an empty string, and the file names then resolve in the current
  // directory.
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
  // The chain stops at the first failure. pka must be loaded before fic1 is checked, as its record
  // count is the number of classes given to CheckFic1.
  if (!Load(directory, kPka, pka, fault) || !CheckPka(pka, fault) || !Load(directory, kPks, pks, fault) ||
      !CheckPks(pks, fault) || !Load(directory, kFic1, fic1, fault) || !CheckFic1(fic1, pka.size() / kPkaRecordBytes, fault))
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
