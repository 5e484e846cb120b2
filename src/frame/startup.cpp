#include "frame/startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "chemistry/database.h"
#include "frame/state.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/system.h"

namespace kx {
namespace {

// Number at the start of a line, as the original line reader took it:
// leading blanks skipped, the rest of the line ignored whatever it holds.
bool LeadingNumber(const std::string& line, bool real, double& value) {
  const char* p = line.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  // strtol and strtod set errno on overflow but do not clear it on success, so an older ERANGE
  // would reject a good number.
  errno = 0;
  if (real) {
    value = std::strtod(p, &end);
  } else {
    long v = std::strtol(p, &end, 10);
    // Keeps the later conversion to a 16-bit integer exact; 40000 is refused here and value stays
    // untouched.
    if (v < -32768 || v > 32767) return false;
    value = static_cast<double>(v);
  }
  // Whatever follows the number is a comment, punctuation included ("9600,bauds").
  return end != p && errno != ERANGE;
}

// A file shorter than the table leaves the remaining entries as they were, which is why
// LoadMessageFiles empties them first.
template <int N, int Size>
bool LoadMessages(const char* file, Tab<Str<N>, 1, Size>& table, std::string& error) {
  std::vector<std::string> lines;
  if (!ReadTextLines(NOMPROG + file, lines)) {
    error = Cp437("Lecture impossible du fichier ") + file;
    return false;
  }
  // Lines beyond the table are ignored; longer lines are cut by the string type.
  for (int k = 1; k <= Size && k <= static_cast<int>(lines.size()); ++k) table[k] = lines[k - 1];
  return true;
}

}  // namespace

const std::vector<DataFile>& DataFiles() {
  static const std::vector<DataFile> files = {
      {"fic1.fic", "FIC1.FIC ", 22}, {"pka.fic", "PKA.FIC", 38},   {"pks.fic", "PKS.FIC", 10},
      {"conf.fic", "CONF.FIC", 0},   {"mesc.fic", "MESC.FIC", 0}, {"mesm.fic", "MESM.FIC", 0},
      {"mesl.fic", "MESL.FIC", 0},
  };
  return files;
}

int ReadConfiguration(const std::vector<std::string>& lines) {
  for (int line = 1; line <= 29; ++line) {
    if (line > static_cast<int>(lines.size())) return line;
    double v = 0;
    bool real = line == 8 || line == 9;
    if (!LeadingNumber(lines[line - 1], real, v)) return line;
    if (line <= 7)
      PAR[line] = static_cast<integer>(v);
    else if (line == 8)
      BEX = v;
    else if (line == 9)
      BEY = v;
    else
      PAR[line - 2] = static_cast<integer>(v);
  }
  return 0;
}

void INITIALISE() {
  // 1. Program directory, cut back to its last separator.
  std::string path = ProgramPath();
  auto sep = path.find_last_of("/\\");
  NOMPROG = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
  IAIDE = 1;

  // 2. Empty chemical system.
  for (int k = 1; k <= 6; ++k) {
    for (int j = 1; j <= 4; ++j) PPKA[k][j] = 0;
    PPKS[k] = 0;
    PNPK[k] = 0;
    PSNOM[k] = "           ";
  }
  for (int c = 1; c <= 12; ++c) PPKD[c] = 0;
  for (int r = 1; r <= 7; ++r) {
    for (int c = 1; c <= 12; ++c) PXST[r][c] = 0;
    for (int p = 1; p <= 6; ++p) PXPR[r][p] = 0;
  }
  NCT = NCTD = NCPLX = NPR = NRT = 0;
  IGR = false;
  EXNCOURBE = 0;
  CALCULE = false;
  for (int j = 1; j <= 4; ++j) PK[j] = 0;

  // 3. The empty product in every slot.
  PRODUIT0 = INPROD{};
  PRODUIT0.CNOM = "           ";
  for (int a = 1; a <= 6; ++a) {
    SELPROD[a] = PRODUIT0;
    PASSAGE[a][1] = PASSAGE[a][2] = 0;
  }
  for (int k = 1; k <= 7; ++k) DCINI[k] = DCTIT[k] = PCINI[k] = PCTIT[k] = 0;

  // 4. Default volumes and pKe.
  VO = 10;
  VM = 10;
  PKI = 14;

  // 5. Clear the panel area of the definition screen.
  Window(1, 4, 28, 21);
  ClrScr();
  Window(1, 1, 80, 25);

  if (!PP) return;

  // 7. Presence test. A start that cannot go on is an error (exit 2), and a
  // directory in the file's place is said as such rather than "absent".
  for (const DataFile& f : DataFiles()) {
    struct stat st {};
    if (::stat(HostPath(NOMPROG + f.file).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      FatalError(Cp437(std::string("Fichier ") + f.shown + " illisible (c'est un dossier)"), 2);
    bool present;
    if (f.record_size > 0) {
      TypedFile t;
      present = t.Open(NOMPROG + f.file, static_cast<std::size_t>(f.record_size), TypedFile::Mode::Read);
    } else {
      std::vector<std::string> lines;
      present = FileExists(NOMPROG + f.file) && ReadTextLines(NOMPROG + f.file, lines);
    }
    if (!present) FatalError(std::string("Fichier ") + f.shown + " absent", 2);
  }
  CheckDatabases();

  LoadSettings();
}

void LoadSettings() {
  // 8-10. Configuration and message tables.
  std::string error;
  // The || stops at the first failure, so error holds the message of the step that failed.
  if (!LoadConfiguration(error) || !LoadMessageFiles(error)) FatalError(error, 2);
}

bool LoadConfiguration(std::string& error) {
  std::vector<std::string> lines;
  if (!ReadTextLines(NOMPROG + "conf.fic", lines)) {
    error = Cp437("Lecture impossible du fichier conf.fic");
    return false;
  }
  if (int bad = ReadConfiguration(lines)) {
    // A line number past the end means the file was too short; otherwise that line held no usable
    // number.
    std::string why = bad > static_cast<int>(lines.size()) ? "le fichier se termine trop tôt" : "nombre illisible";
    error = Cp437("Fichier conf.fic, ligne " + std::to_string(bad) + " : " + why);
    return false;
  }
  for (int i = 1; i <= 5; ++i) {
    CHOICOUL[i] = static_cast<byte>(PAR[13 + i] & 0xFF);
    COULEUR[i] = static_cast<byte>(PAR[20 + i] & 0xFF);
  }
  return true;
}

bool LoadMessageFiles(std::string& error) {
  for (int k = 1; k <= 51; ++k) TML[k] = "";
  for (int k = 1; k <= 53; ++k) TMM[k] = "";
  for (int k = 1; k <= 103; ++k) TMC[k] = "";
  return LoadMessages("mesc.fic", TMC, error) && LoadMessages("mesm.fic", TMM, error) &&
         LoadMessages("mesl.fic", TML, error);
}

}  // namespace kx
