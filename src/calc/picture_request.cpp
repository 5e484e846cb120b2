/*
 * Reads the picture options one at a time into a request, then judges the request as a whole
 * against the presence of --sweep. The parser also returns true for a bad value, so a caller must
 * look at error as well as the result.
 */
#include "calc/picture_request.h"

#include <cstring>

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
    // The value is one digit by now, so '3' - '0' gives 3.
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

}  // namespace kx
