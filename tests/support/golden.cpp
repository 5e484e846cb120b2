/*
 * Compares a test's output with its stored file byte for byte, or rewrites that file when the
 * environment asks for it. Files are opened in binary mode so that line ends count as they are.
 * When the stored file is missing or different, the output is kept under golden-actual in the
 * build directory, and the source tree stays untouched.
 */
#include "support/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx {

::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& actual) {
  namespace fs = std::filesystem;
  fs::path expected_path = fs::path(KX_SOURCE_DIR) / "tests" / "golden" / name;
  fs::path actual_path = fs::path(KX_BUILD_DIR) / "golden-actual" / name;
  const char* update = std::getenv("KX_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites; the call then succeeds without comparing anything.
  if (update && std::string(update) == "1") {
    fs::create_directories(expected_path.parent_path());
    std::ofstream(expected_path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(expected_path, std::ios::binary);
  // A missing file is a failure, so a new test cannot pass before its expected output exists.
  if (!in) {
    fs::create_directories(actual_path.parent_path());
    std::ofstream(actual_path, std::ios::binary) << actual;
    return ::testing::AssertionFailure() << "no golden file " << expected_path << " (actual written to "
                                         << actual_path << "; run with KX_UPDATE_GOLDEN=1 to create it)";
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string expected = ss.str();
  if (expected == actual) return ::testing::AssertionSuccess();
  // If one text is the beginning of the other, the scan stops at the shorter one's length, which
  // is then the byte reported.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + static_cast<long>(i), '\n'));
  fs::create_directories(actual_path.parent_path());
  std::ofstream(actual_path, std::ios::binary) << actual;
  return ::testing::AssertionFailure() << name << " differs from its golden file at byte " << i << " (line " << line
                                       << "); actual written to " << actual_path;
}

}  // namespace kx
