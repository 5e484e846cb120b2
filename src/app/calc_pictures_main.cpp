// kemitrax-calc-pictures: the calculator's --sweep with --svg or --png. A
// sweep's pictures are the program's own graphics screen at the end of its
// sweep, so they are drawn by the program's screens, which the calculator
// itself does not carry: it hands such a run over to this program, which
// sits beside it, with the arguments it was given.
//
//   kemitrax-calc-pictures SYSTEM.json [--runs N] (--svg OUT | --png OUT) [--scale N]
//
// Messages and exit codes are the calculator's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc/picture_request.h"
#include "calc/sweep_picture.h"

int main(int argc, char** argv) {
  using namespace kx;
  std::string path;
  int runs = 1;
  SweepPictureRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string error;
    if (a == "--runs" && i + 1 < argc) {
      char* end = nullptr;
      const double n = std::strtod(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(n) || n != std::floor(n)) {
        std::fprintf(stderr, "kemitrax-calc : --runs : un nombre entier est attendu\n");
        return 2;
      }
      runs = n < 0 ? 0 : n > 100 ? 100 : static_cast<int>(n);
    } else if (ParseSweepPictureOption(argc, argv, i, request, error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "kemitrax-calc : %s\n", error.c_str());
        return 2;
      }
    } else if (!a.empty() && a[0] != '-' && path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "usage : kemitrax-calc-pictures SYSTEME.json [--runs N] (--svg SORTIE | --png SORTIE) [--scale N]\n");
      return 2;
    }
  }
  if (path.empty() || !request.Any()) {
    std::fprintf(stderr, "usage : kemitrax-calc-pictures SYSTEME.json [--runs N] (--svg SORTIE | --png SORTIE) [--scale N]\n");
    return 2;
  }
  return RunSweepPictures(argv[0], path, runs, request);
}
