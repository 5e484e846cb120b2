// conf.fic as a teacher may have edited it: read into PAR, BEX, BEY and the
// colours, or refused with the line named.
#include <cmath>

#include "frame/startup.h"
#include "frame/state.h"
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (fuzz::FreshProgram(), true);
  (void)installed;
  fuzz::PutFile("conf.fic", data, size);
  std::string error;
  if (!LoadConfiguration(error)) {
    if (error.find("conf.fic") == std::string::npos) fuzz::Broken("refusal without the file named: " + error);
    return 0;
  }
  if (!std::isfinite(BEX) || !std::isfinite(BEY)) fuzz::Broken("BEX or BEY not finite");
  return 0;
}
