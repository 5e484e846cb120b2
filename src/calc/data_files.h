// The calculator's start without the program's: the directory it was
// installed in and the three species databases beside it, found and
// checked as the program's start checks them, with the same French
// messages, then read into the titration library's catalogue.
#pragma once

#include <string>

#include "titration/titration.h"

namespace kx {

// The directory of the running executable, with its final '/' (argv0's
// when the system does not say).
std::string ProgramDirectory(const char* argv0);

// Why the databases could not be used.
struct DataFault {
  std::string message;  // French, UTF-8
  // A file there but damaged: said as the program's start says it, on a
  // line of its own; otherwise a file is missing.
  bool damaged = false;
};

// fic1.fic, pka.fic and pks.fic in directory: each present, whole and
// consistent (record sizes, name lengths, the 40 x 40 pair table, products
// placed in the grid and pointing into the tables), then read into
// catalogue. False with the fault of the first file that is not.
bool OpenCatalogue(const std::string& directory, titration::Catalogue& catalogue, DataFault& fault);

}  // namespace kx
