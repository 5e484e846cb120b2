// kemitrax-export: a saved graph (graph archive or ".ASF" curve file) as
// CSV, SVG or PNG, read and drawn by the program's own code.
// Bad input ends with a message naming the file and the record or line,
// and exit code 2; an output that cannot be written gives exit code 1.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/main_program.h"
#include "files/export_load.h"
#include "frame/startup.h"
#include "graphics/graph_export.h"
#include "frame/state.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/system.h"

namespace {

using namespace kx;

constexpr int kBadInput = 2;
constexpr int kNotWritten = 1;

const char kUsage[] =
    "usage : kemitrax-export DOSSIER/fm1.sim --list\n"
    "        kemitrax-export DOSSIER/fm1.sim --graph K (--csv | --svg | --png) SORTIE [--scale N]\n"
    "        kemitrax-export FICHIER.ASF (--csv | --svg | --png) SORTIE [--scale N] [--codes X,Y]\n"
    "  DOSSIER/fm1.sim  l'archive des graphes (fm1.sim, fm2.sim, fm3.sim) ; le dossier seul suffit\n"
    "  --list           liste les graphes : numéro, titre, nombre de courbes, avec ou sans système\n"
    "  --graph K        le graphe K de l'archive (numéroté à partir de 1, comme --list)\n"
    "  --csv SORTIE     les valeurs des courbes, une paire de colonnes (abscisse, ordonnée) par courbe\n"
    "  --svg SORTIE     le graphe en dessin vectoriel\n"
    "  --png SORTIE     l'écran graphique du graphe chargé (640 x 480), tel que le programme le montre\n"
    "  --scale N        chaque pixel du PNG devient un carré de N x N (1 à 8)\n"
    "  --codes X,Y      grandeurs d'un fichier .ASF qui ne les donne pas : X = 10 (v), 2 (pH) ou 8 (E),\n"
    "                   Y = 2 (pH), 8 (E) ou 9 (G) ; 10,2 par défaut\n"
    "  SORTIE \"-\" écrit le CSV ou le SVG sur la sortie standard.\n"
    "Codes de sortie : 0 fait, 1 sortie non écrite, 2 entrée invalide (option, archive ou fichier endommagé).\n";

// Filled by Parse, which also checks how the fields combine; Export relies on those checks and
// does not repeat them.
struct Request {
  std::string input;
  bool list = false;
  long graph = 0;  // 0: none given
  enum class Form { None, Csv, Svg, Png } form = Form::None;
  std::string out;
  int scale = 1;
  // Needed because 1 is also a legal explicit value: it lets Parse refuse --scale 1 beside --csv,
  // which scale alone could not reveal.
  bool scale_given = false;
  integer codex = 10, codey = 2;
  bool codes_given = false;
};

// Thrown through Bad and caught by type in main, once around Parse and once around Export.
struct InputError {
  std::string message;  // UTF-8
};
[[noreturn]] void Bad(const std::string& message) { throw InputError{message}; }

// Lowers the characters of s but not those of tail, so tail must be given in lower case: "X.ASF"
// matches ".asf".
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  // The cast keeps tolower defined for the bytes of accented names, which are negative where char
  // is signed.
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A host path as the file layer takes it: a relative name gets "./" so that
// nothing in it reads as a drive letter.
std::string AsHostName(const std::string& path) { return path[0] == '/' ? path : "./" + path; }

// Accepts bare digits, no sign or space. Six digits at most keep the value at 999999 or below, so
// stol cannot overflow before the range test.
long WholeNumber(const std::string& option, const std::string& text, long lo, long hi) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    Bad(option + " : un entier est attendu (reçu \"" + text + "\")");
  long v = std::stol(text);
  if (v < lo || v > hi) Bad(option + " : de " + std::to_string(lo) + " à " + std::to_string(hi) + " (reçu " + text + ")");
  return v;
}

// Gathers the options in whatever order they come, then tests how they combine, since a conflict
// such as --scale without --png can be judged only at the end.
Request Parse(int argc, char** argv) {
  Request r;
  // Takes i by reference so that the loop steps over the value it consumes. A value may begin with
  // '-', which is what lets "-" name the standard output.
  auto value = [&](int& i, const std::string& option) -> std::string {
    if (i + 1 >= argc) Bad(option + " : valeur manquante");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") {
      r.list = true;
    } else if (a == "--graph") {
      r.graph = WholeNumber(a, value(i, a), 1, 32767);
    } else if (a == "--csv" || a == "--svg" || a == "--png") {
      if (r.form != Request::Form::None) Bad("une seule sortie à la fois (--csv, --svg ou --png)");
      r.form = a == "--csv" ? Request::Form::Csv : a == "--svg" ? Request::Form::Svg : Request::Form::Png;
      r.out = value(i, a);
      if (r.out.empty()) Bad(a + " : chemin vide");
    } else if (a == "--scale") {
      r.scale = static_cast<int>(WholeNumber(a, value(i, a), 1, 8));
      r.scale_given = true;
    } else if (a == "--codes") {
      const std::string v = value(i, a);
      // "10,2" splits at position 2 into "10" and "2". A second comma would stay in the Y part,
      // where WholeNumber refuses it as not a digit.
      const auto comma = v.find(',');
      if (comma == std::string::npos) Bad("--codes : attendu X,Y (reçu \"" + v + "\")");
      r.codex = static_cast<integer>(WholeNumber(a, v.substr(0, comma), 0, 99));
      r.codey = static_cast<integer>(WholeNumber(a, v.substr(comma + 1), 0, 99));
      if (r.codex != 10 && r.codex != 2 && r.codex != 8) Bad("--codes : X vaut 10 (v), 2 (pH) ou 8 (E)");
      if (r.codey != 2 && r.codey != 8 && r.codey != 9) Bad("--codes : Y vaut 2 (pH), 8 (E) ou 9 (G)");
      r.codes_given = true;
    } else if (!a.empty() && a[0] != '-' && r.input.empty()) {
      r.input = a;
    } else {
      Bad("option inconnue ou mal placée : " + a);
    }
  }
  // Also what entitles ArchiveDir and AsHostName to look at the last or first character of the
  // input.
  if (r.input.empty()) Bad("archive (fm1.sim) ou fichier .ASF attendu");
  const bool asf = EndsWithNoCase(r.input, ".asf");
  if (r.list && (r.form != Request::Form::None || r.graph != 0)) Bad("--list s'emploie seul");
  if (asf && (r.list || r.graph != 0)) Bad("--list et --graph se rapportent à une archive, pas à un fichier .ASF");
  if (!asf && r.codes_given) Bad("--codes se rapporte à un fichier .ASF");
  if (!r.list && r.form == Request::Form::None) Bad("une sortie est attendue : --csv, --svg ou --png");
  if (!asf && !r.list && r.graph == 0) Bad("--graph K : le numéro du graphe est attendu (voir --list)");
  if (r.scale_given && r.form != Request::Form::Png) Bad("--scale s'emploie avec --png");
  if (r.out == "-" && r.form == Request::Form::Png) Bad("--png : un fichier est attendu, pas la sortie standard");
  return r;
}

// The directory of an archive named by one of its files or by itself, ending
// with its separator as the file layer joins names to it.
std::string ArchiveDir(const std::string& input) {
  if (IsDirectory(input)) return AsHostName(input.back() == '/' ? input : input + "/");
  for (const char* f : {"fm1.sim", "fm2.sim", "fm3.sim"}) {
    if (EndsWithNoCase(input, f)) {
      // Seven is the length of each of the three names: "data/fm2.sim" has 12 characters, so the
      // first 5, "data/", remain, and AsHostName makes them "./data/".
      const std::string dir = input.substr(0, input.size() - 7);
      // A bare "fm1.sim" leaves nothing, and AsHostName reads the first character, so the current
      // directory is spelt out here.
      return dir.empty() ? std::string("./") : AsHostName(dir);
    }
  }
  Bad(input + " : ni une archive (fm1.sim) ni un fichier .ASF");
}

bool WriteText(const std::string& out, const std::string& text) {
  // Flushing before judging brings out errors that buffered output would hide until exit, such as
  // a full disk.
  if (out == "-") return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f << text;
  // Closing writes what is still buffered and marks the stream as failed on error, so the result
  // must be read after it.
  f.close();
  return static_cast<bool>(f);
}

// An empty archive gives a notice on the error stream and still exit code 0; a negative size is
// bad input.
int List(const std::string& dir) {
  const long size = ArchiveSize(dir);
  if (size < 0) Bad(ToUtf8(dir) + "fm1.sim : archive introuvable ou illisible");
  if (size == 0) std::fprintf(stderr, "kemitrax-export : %sfm1.sim : archive vide, aucun graphe enregistré\n", ToUtf8(dir).c_str());
  for (long k = 1; k <= size; ++k) {
    GRAPHELU g;
    std::string err;
    if (!LITARCHIVE(dir, k - 1, true, g, err)) Bad(ToUtf8(err));
    const int n = g.H.NBCOURBES;
    std::printf("%ld : %s (%d courbe%s, %s système)\n", k, ToUtf8(g.H.TITRE.view()).c_str(), n, n > 1 ? "s" : "",
                g.H.SYSTEME >= 0 ? "avec" : "sans");
  }
  return 0;
}

// Loads first, then draws: GraphCsv, GraphSvg and GraphScreen are given no graph and work on what
// the load left in the program's state. The start-up steps in main must have run before it.
int Export(const Request& r) {
  const bool asf = EndsWithNoCase(r.input, ".asf");
  std::string source, err;
  if (asf) {
    if (!ExportLoadAsf(AsHostName(r.input), r.codex, r.codey, err)) Bad(ToUtf8(err));
    source = "fichier " + r.input;
  } else {
    const std::string dir = ArchiveDir(r.input);
    if (r.list) return List(dir);
    // Takes the number counted from 1, as the user gave it, while ArchiveTitle below is given it
    // counted from 0: --graph 3 is passed on as 3 here and as 2 there.
    if (!ExportLoadArchive(dir, r.graph, err)) Bad(ToUtf8(err));
    ST40 title;
    ArchiveTitle(dir, r.graph - 1, title, err);
    source = "graphe " + std::to_string(r.graph) + " de " + r.input + " (" + ToUtf8(title.view()) + ")";
  }
  bool written = false;
  switch (r.form) {
    case Request::Form::Csv: written = WriteText(r.out, GraphCsv(source)); break;
    case Request::Form::Svg: written = WriteText(r.out, GraphSvg()); break;
    case Request::Form::Png: {
      RgbImage image;
      if (!GraphScreen(image)) {
        std::fprintf(stderr, "kemitrax-export : l'écran graphique n'a pas pu être pris\n");
        return kNotWritten;
      }
      written = WritePng(r.out, ScaledImage(image, r.scale));
      break;
    }
    // Not reached with a request from Parse, which demands a form unless --list was given, and
    // List has returned by then.
    case Request::Form::None: break;
  }
  if (!written) {
    std::fprintf(stderr, "kemitrax-export : %s : écriture impossible\n", r.out.c_str());
    return kNotWritten;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for ahead of the real parsing, so --help wins over errors elsewhere on the line.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  Request request;
  try {
    request = Parse(argc, argv);
  } catch (const InputError& e) {
    std::fprintf(stderr, "kemitrax-export : %s\n%s", e.message.c_str(), kUsage);
    return kBadInput;
  }
  SetProgramPath(argv[0]);
  int code = 0;
  int rc = RunProgram([&] {
    // Caught inside the callable so that an InputError becomes an exit code here and does not have
    // to pass through RunProgram.
    try {
      // As the program starts: axis titles, the store, the configuration
      // and the messages (the graph menu's texts), graphics not yet open.
      PEG = true;
      IGR = false;
      PBNOUV = true;
      SetAxisTitles();
      PP = false;
      INITIALISE();
      LoadSettings();
      code = Export(request);
    } catch (const InputError& e) {
      std::fprintf(stderr, "kemitrax-export : %s\n", e.message.c_str());
      code = kBadInput;
    }
  });
  // A nonzero result from RunProgram itself outranks the export's own code.
  return rc != 0 ? rc : code;
}
