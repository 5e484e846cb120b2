#include "calc/sweep_picture.h"

#include <cstdio>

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
namespace {

// Runs the sweep as SweepCsvOnScreen does (the CSV is left in csv) with the
// program's configuration and messages, then writes the pictures asked.
// False with a message when the sweep failed or a picture was not written.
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

}  // namespace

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
