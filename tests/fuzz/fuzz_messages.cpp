// The three message files: the same input as mesc.fic, mesm.fic and mesl.fic.
#include "frame/startup.h"
#include "frame/state.h"
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (fuzz::FreshProgram(), true);
  (void)installed;
  for (const char* f : {"mesc.fic", "mesm.fic", "mesl.fic"}) fuzz::PutFile(f, data, size);
  std::string error;
  if (!LoadMessageFiles(error)) fuzz::Broken("a readable message file refused: " + error);
  // Every entry is within its capacity, whatever the line lengths.
  std::size_t total = 0;
  for (int k = 1; k <= 103; ++k) total += TMC[k].str().size();
  for (int k = 1; k <= 53; ++k) total += TMM[k].str().size();
  for (int k = 1; k <= 51; ++k) total += TML[k].str().size();
  if (total > 207 * 255) fuzz::Broken("message tables beyond their capacity");
  return 0;
}
