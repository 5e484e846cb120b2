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
#include "platform/window.h"

namespace {

std::string SelfPath(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}

int Usage() {
  std::fprintf(stderr, "usage : kemitrax [--headless SCRIPT --out DOSSIER]\n");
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
  } else if (std::string error; kx::WindowAvailable(error)) {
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
  kx::M().SetPresenter(presenter.get());
  int code = kx::RunProgram(kx::MainProgram);
  kx::M().SetPresenter(nullptr);
  return code;
}
