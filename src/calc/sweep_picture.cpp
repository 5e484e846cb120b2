#include "calc/sweep_picture.h"

#include <cstdio>
#include <cstring>

#include "chemistry/names.h"
#include "graphics/graph_export.h"
#include "frame/startup.h"
#include "frame/state.h"
#include "simulation/graph_menu.h"
#include "calc/program_system.h"
#include "calc/sweep_csv.h"
#include "platform/machine.h"
#include "platform/system.h"

namespace kx {

bool ParseSweepPictureOption(int argc, char** argv, int& i, SweepPictureRequest& request, std::string& error) {
  const char* a = argv[i];
  const bool svg = std::strcmp(a, "--svg") == 0, png = std::strcmp(a, "--png") == 0;
  const bool scale = std::strcmp(a, "--scale") == 0;
  if (!svg && !png && !scale) return false;
  if (i + 1 >= argc) {
    error = std::string(a) + " : valeur manquante";
    return true;
  }
  const std::string value = argv[++i];
  if (scale) {
    if (value.size() != 1 || value[0] < '1' || value[0] > '8') {
      error = "--scale : un entier de 1 à 8 est attendu (reçu \"" + value + "\")";
      return true;
    }
    request.scale = value[0] - '0';
  } else if (value.empty()) {
    error = std::string(a) + " : chemin vide";
  } else {
    (svg ? request.svg : request.png) = value;
  }
  return true;
}

std::string CheckSweepPictureRequest(const SweepPictureRequest& request, bool sweep) {
  if ((request.Any() || request.scale != 1) && !sweep) return "--svg, --png et --scale ne s'emploient qu'avec --sweep";
  if (request.scale != 1 && request.png.empty()) return "--scale s'emploie avec --png";
  return {};
}

bool SweepPictures(const SweepPictureRequest& request, std::string& csv, std::string& error) {
  // The colours and the menu texts of the program's screen.
  LoadSettings();
  if (!SweepCsvOnScreen(csv, error)) return false;
  LEGENDER();  // with the message texts, as the program's screen has it
  if (!request.svg.empty() && !WriteOutputText(request.svg, GraphSvg())) {
    error = request.svg + " : écriture impossible";
    return false;
  }
  if (!request.png.empty()) {
    RgbImage image;
    if (!TakeMenuScreen(MENUGRAPHSIM, image)) {
      error = "l'écran graphique n'a pas pu être pris";
      return false;
    }
    if (!WriteOutputPng(request.png, ScaledImage(image, request.scale))) {
      error = request.png + " : écriture impossible";
      return false;
    }
  }
  return true;
}

int RunSweepPictures(const char* argv0, const std::string& path, int runs, const SweepPictureRequest& request) {
  int code = 0;
  SetProgramPath(argv0);
  const int rc = RunProgram([&] {
    PP = false;
    INITIALISE();
    std::string sweep, error, csv;
    if (!LoadSystemFile(path, sweep, error) ||
        !ApplySweepChoice(!sweep.empty() ? sweep : R"({"y1": {"quantity": "pH"}})", runs, error)) {
      std::fprintf(stderr, "kemitrax-calc : %s\n", error.c_str());
      code = 2;
      return;
    }
    if (!SweepPictures(request, csv, error)) {
      std::fprintf(stderr, "kemitrax-calc : %s\n", error.c_str());
      code = 1;
      return;
    }
    std::fputs(csv.c_str(), stdout);
    const std::string failures = SweepFailures();
    if (failures.empty()) return;
    std::fflush(stdout);
    for (std::size_t at = 0, end; (end = failures.find('\n', at)) != std::string::npos; at = end + 1)
      std::fprintf(stderr, "kemitrax-calc : %s\n", failures.substr(at, end - at).c_str());
    code = 1;
  });
  return rc != 0 ? rc : code;
}

}  // namespace kx
