// The interactive program: chooses the presenter once, then runs.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "frame/main_program.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/sdl/sdl_presenter.h"

namespace {

std::string SelfPath(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}

const char kHelp[] =
    "usage : kemitrax [--headless SCRIPT --out DOSSIER] [--lpt1 DEST]\n"
    "  --headless SCRIPT  touches lues dans SCRIPT, sans fenêtre\n"
    "  --out DOSSIER      écrans enregistrés dans DOSSIER (avec --headless)\n"
    "  --lpt1 DEST        imprimante du premier port parallèle :\n"
    "                     pdf:MODELE  imprimante ESC/P émulée, un PDF par impression\n"
    "                                 (défaut pdf:impression-%03d.pdf, le premier numéro libre)\n"
    "                     raw:CHEMIN  octets tels quels, ajoutés à un fichier ou envoyés\n"
    "                                 à un périphérique (/dev/usb/lp0)\n"
    "  --help             cette aide\n";

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script_path, out_dir;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0 && i + 1 < argc) {
      headless = true;
      script_path = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--lpt1") == 0 && i + 1 < argc) {
      kx::PrinterDestination dest;
      std::string error;
      if (!kx::ParsePrinterDestination(argv[++i], dest, error)) {
        std::fprintf(stderr, "kemitrax : %s\n", error.c_str());
        return 2;
      }
      kx::LPT1().SetDestination(dest);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else {
      return Usage();
    }
  }
  kx::M().program_path = SelfPath(argv[0]);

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
    if (!kx::ParseScript(ss.str(), items, error)) {
      std::fprintf(stderr, "kemitrax : script %s, %s\n", script_path.c_str(), error.c_str());
      return 2;
    }
    if (!out_dir.empty()) {
      struct stat st {};
      if (stat(out_dir.c_str(), &st) != 0 && mkdir(out_dir.c_str(), 0777) != 0) {
        std::fprintf(stderr, "kemitrax : impossible de créer le dossier %s\n", out_dir.c_str());
        return 2;
      }
    }
    presenter = std::make_unique<kx::HeadlessPresenter>(std::move(items), out_dir);
  } else if (kx::SdlPresenter::DisplayAvailable()) {
    presenter = std::make_unique<kx::SdlPresenter>();
  } else {
    std::fprintf(stderr,
                 "kemitrax : aucun affichage graphique n'est disponible (ni DISPLAY ni WAYLAND_DISPLAY).\n"
                 "Lancez le programme dans une session graphique, ou en mode sans affichage :\n"
                 "  kemitrax --headless SCRIPT --out DOSSIER\n");
    return 3;
  }
  kx::M().SetPresenter(presenter.get());
  int code = kx::RunProgram(kx::MainProgram);
  kx::M().SetPresenter(nullptr);
  return code;
}
