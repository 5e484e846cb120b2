// Host libraries stay behind the platform layer: the program's own folders
// include none of their headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Layering, HostHeadersOnlyUnderThePlatformFolder) {
  const fs::path src = fs::path(KX_SOURCE_DIR) / "src";
  const fs::path platform = src / "platform";
  const char* host[] = {"<SDL", "<termios", "<png", "<zlib", "<sys/ioctl", "<X11", "<cairo", "<fontconfig"};
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& p = entry.path();
    if (p.extension() != ".h" && p.extension() != ".cpp") continue;
    ++files;
    auto rel = fs::relative(p, platform);
    if (!rel.empty() && rel.native().rfind("..", 0) != 0) continue;  // inside src/platform
    std::ifstream in(p);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.rfind("#include", 0) != 0) continue;
      for (const char* h : host) {
        EXPECT_EQ(line.find(h), std::string::npos) << p << ":" << n << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 50);  // the scan did find the sources
}

}  // namespace
