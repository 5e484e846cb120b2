// The interactive program: chooses the presenter once, then runs.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "app/main_program.h"
#include "platform/files.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "platform/system.h"
#include "platform/serial.h"
#include "platform/printer.h"
#include "platform/window.h"

namespace {

const char kUsage[] =
    "usage : kemitrax [--drive A=DOSSIER]... [--headless SCRIPT --out DOSSIER] [--lpt1 DEST]\n"
    "                 [--com1 DEST] ... [--com4 DEST]\n"
    "  --headless SCRIPT  touches lues dans SCRIPT, sans fenêtre\n"
    "  --out DOSSIER      écrans enregistrés dans DOSSIER (avec --headless)\n"
    "  --drive L=DOSSIER  le lecteur L: (A, B ou C) est le dossier DOSSIER\n"
    "                     (par défaut : le dossier courant)\n"
    "  --comN DEST   ce qui est relié au port série COMN :\n"
    "                tty:PERIPHERIQUE  une vraie ligne série (/dev/ttyS0, /dev/ttyUSB0)\n"
    "                plotter:MODELE    le traceur émulé : MODELE.plt et MODELE.svg par tracé,\n"
    "                                  MODELE avec un %d pour le numéro (défaut de COM1 :\n"
    "                                  plotter:trace-%03d dans le dossier courant)\n"
    "                file:CHEMIN       sortie ajoutée à CHEMIN, entrée lue dans CHEMIN\n"
    "                pty               un pseudo-terminal, son nom écrit sur la sortie d'erreur\n"
    "                none              rien (défaut de COM2 à COM4)\n"
    "                mouse             la souris sur la fenêtre, comme tablette à numériser\n"
    "                                  (bouton gauche = bouton du stylet ; pas avec --headless)\n"
    "  --lpt1 DEST        imprimante du premier port parallèle :\n"
    "                     pdf:MODELE  imprimante ESC/P émulée, un PDF par impression\n"
    "                                 (défaut pdf:impression-%03d.pdf, le premier numéro libre)\n"
    "                     raw:CHEMIN  octets tels quels, ajoutés à un fichier ou envoyés\n"
    "                                 à un périphérique (/dev/usb/lp0)\n"
    "  --help             cette aide\n";

// Exit code 2 with the text on the error stream; --help prints the same text on the standard
// output and returns 0.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// --comN DEST: attaches the line; false with a message when DEST is bad.
std::vector<int> mouse_ports;  // attached once the window module can be loaded

// Requires an option that IsComOption accepted, since the port is read from its sixth character:
// "--com3" gives '3' - '0' = 3. A mouse destination is merely noted, because main opens it once it
// knows that --headless is absent.
bool AttachPort(const char* option, const char* destination) {
  int port = option[5] - '0';
  std::string error;
  if (std::strcmp(destination, "mouse") == 0) {
    mouse_ports.push_back(port);
    return true;
  }
  auto line = kx::MakeSerialLine(destination, error);
  if (!line) {
    std::fprintf(stderr, "kemitrax : %s : %s\n", option, error.c_str());
    return false;
  }
  std::string name = line->Describe();
  // A pseudo-terminal's name is chosen by the system, so the user must be told it; the 4 skips
  // "pty:".
  if (name.rfind("pty:", 0) == 0)
    std::fprintf(stderr, "kemitrax : COM%d relié au pseudo-terminal %s\n", port, name.c_str() + 4);
  // Ownership goes to the port here, so the description had to be read from the line beforehand.
  kx::AttachSerialPort(port, std::move(line));
  return true;
}

// The tests run left to right, so a[6] is read only after a[5] proved to be a digit; "--com5" and
// "--com12" are both refused.
bool IsComOption(const char* a) {
  return std::strncmp(a, "--com", 5) == 0 && a[5] >= '1' && a[5] <= '4' && a[6] == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script_path, out_dir;
  bool headless = false;
  std::vector<std::string> drives;
  // An option that lacks its value fails the i + 1 < argc part of its test and ends in Usage.
  // Serial lines and the printer are set as they are read, while drives and mouse ports are kept
  // for after the loop.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0 && i + 1 < argc) {
      headless = true;
      script_path = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (IsComOption(argv[i]) && i + 1 < argc) {
      if (!AttachPort(argv[i], argv[i + 1])) return 2;
      ++i;
    } else if (std::strcmp(argv[i], "--drive") == 0 && i + 1 < argc) {
      drives.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--lpt1") == 0 && i + 1 < argc) {
      kx::PrinterDestination dest;
      std::string error;
      if (!kx::ParsePrinterDestination(argv[++i], dest, error)) {
        std::fprintf(stderr, "kemitrax : %s\n", error.c_str());
        return 2;
      }
      kx::LPT1().SetDestination(dest);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return Usage();
    }
  }
  // Tested after the loop because --headless may follow the --comN option on the line.
  if (headless && !mouse_ports.empty()) {
    std::fputs("kemitrax : la tablette « mouse » suit la souris sur la fenêtre : pas avec --headless\n", stderr);
    return 2;
  }
  kx::SetProgramPath(argv[0]);
  for (int port : mouse_ports) {
    std::string error;
    auto line = kx::OpenMouseTablet(error);
    if (!line) {
      std::fprintf(stderr, "kemitrax : --com%d mouse : %s\n", port, error.c_str());
      return 2;
    }
    kx::AttachSerialPort(port, std::move(line));
  }
  for (const std::string& d : drives) {
    // "a=/tmp/d" gives 'A', with "/tmp/d" as the directory. Without '=' in second place the letter
    // is 0, which the next test refuses, and a size under 3 means that no directory was named.
    const char letter = d.size() >= 2 && d[1] == '=' ? static_cast<char>(std::toupper(static_cast<unsigned char>(d[0]))) : 0;
    if ((letter != 'A' && letter != 'B' && letter != 'C') || d.size() < 3) {
      std::fprintf(stderr, "kemitrax : --drive %s : attendu A=DOSSIER, B=DOSSIER ou C=DOSSIER\n", d.c_str());
      return 2;
    }
    // Set first because DriveExists is asked about the letter, not the path; a directory that does
    // not exist then ends the run.
    kx::SetDriveDir(letter, d.substr(2));
    if (!kx::DriveExists(letter)) {
      std::fprintf(stderr, "kemitrax : --drive %s : le dossier %s n'existe pas\n", d.c_str(), d.substr(2).c_str());
      return 2;
    }
  }

  std::unique_ptr<kx::Presenter> presenter;
  if (headless) {
    std::ifstream in(script_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kemitrax : script illisible : %s\n", script_path.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<kx::ScriptItem> items;
    std::string error;
    // The whole text is parsed before the program runs, so an error reported by ParseScript stops
    // it before the first key is played.
    if (!kx::ParseScript(ss.str(), items, error)) {
      std::fprintf(stderr, "kemitrax : script %s, %s\n", script_path.c_str(), error.c_str());
      return 2;
    }
    if (!out_dir.empty()) {
      struct stat st {};
      // An existing path is accepted as it is; otherwise one level is created, so a missing parent
      // makes mkdir fail and ends with code 2.
      if (stat(out_dir.c_str(), &st) != 0 && mkdir(out_dir.c_str(), 0777) != 0) {
        std::fprintf(stderr, "kemitrax : impossible de créer le dossier %s\n", out_dir.c_str());
        return 2;
      }
    }
    presenter = std::make_unique<kx::HeadlessPresenter>(std::move(items), out_dir);
  } else if (std::string error; kx::WindowAvailable(error)) {
    // The error string declared in the condition lives on in the branches below, which tell the
    // cases apart: available but not opened, unavailable with a reason, and unavailable with none,
    // reported as no display. All three end with code 3.
    presenter = kx::OpenWindow(error);
    if (!presenter) {
      std::fprintf(stderr, "kemitrax : %s\n", error.c_str());
      return 3;
    }
  } else if (!error.empty()) {
    std::fprintf(stderr, "kemitrax : %s\n", error.c_str());
    return 3;
  } else {
    std::fprintf(stderr,
                 "kemitrax : aucun affichage graphique n'est disponible (ni DISPLAY ni WAYLAND_DISPLAY).\n"
                 "Lancez le programme dans une session graphique, ou en mode sans affichage :\n"
                 "  kemitrax --headless SCRIPT --out DOSSIER\n");
    return 3;
  }
  // A plain pointer is passed: presenter keeps ownership and must outlive the run.
  kx::M().SetPresenter(presenter.get());
  int code = kx::RunProgram(kx::MainProgram);
  // Cleared before presenter is destroyed on return, so that the machine is not left pointing at a
  // dead object.
  kx::M().SetPresenter(nullptr);
  return code;
}
