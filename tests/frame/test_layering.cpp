// Host libraries stay behind the platform layer: the program's own folders
// include none of their headers. And no folder includes one of a floor
// above it (CONTRIBUTING.md): the titration library and the platform layer
// only themselves, the screens neither the calculator's files nor the main
// programs, the calculator's files not the main programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "titration/text.h"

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

// The folders a folder's sources may include ("*": any).
struct FloorRule {
  const char* folder;
  std::set<std::string> allowed;
};

const std::set<std::string> kScreens = {"titration", "platform",   "frame",      "graphics", "chemistry",
                                        "simulation", "graphtools", "curvechoice", "experiment", "files",
                                        "printing"};

std::set<std::string> With(std::set<std::string> base, std::initializer_list<const char*> more) {
  for (const char* m : more) base.insert(m);
  return base;
}

TEST(Layering, NoFolderIncludesAFloorAboveIt) {
  const fs::path src = fs::path(KX_SOURCE_DIR) / "src";
  const std::vector<FloorRule> rules = {
      {"titration", {"titration"}},
      {"platform", {"platform"}},
      {"frame", kScreens},
      {"graphics", kScreens},
      {"chemistry", kScreens},
      {"simulation", kScreens},
      {"graphtools", kScreens},
      {"curvechoice", kScreens},
      {"experiment", kScreens},
      {"files", kScreens},
      {"printing", kScreens},
      {"calc", With(kScreens, {"calc"})},
  };
  int files = 0;
  for (const FloorRule& rule : rules) {
    ASSERT_TRUE(fs::is_directory(src / rule.folder)) << rule.folder;
    for (const auto& entry : fs::recursive_directory_iterator(src / rule.folder)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) continue;
      ++files;
      std::ifstream in(p);
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("#include \"", 0) != 0) continue;
        const std::string target = line.substr(10, line.find('"', 10) - 10);
        const std::string folder = target.substr(0, target.find('/'));
        EXPECT_TRUE(target.find('/') != std::string::npos && rule.allowed.count(folder) > 0)
            << p << ":" << n << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 50);
}

// The calculator's command computes through the library and its own files
// (kemitrax_calc), and links no screen: the program's shared state is not
// in it. Its pictures are drawn by kemitrax-calc-pictures, whose entry,
// calc/sweep_picture.h, includes no screen header itself.
TEST(Layering, TheCalculatorIncludesAndLinksNoScreen) {
  const std::string symbols = std::string("nm -C '") + KX_BUILD_DIR + "/kemitrax-calc'";
  FILE* nm = popen(symbols.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::string listing;
  char buf[65536];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, nm)) listing.append(buf, n);
  ASSERT_EQ(pclose(nm), 0) << symbols;
  EXPECT_GT(listing.size(), 1000u);  // a binary with its symbols
  EXPECT_EQ(listing.find(" kx::g_state\n"), std::string::npos);
  EXPECT_NE(listing.find("kx::titration::Titrator::Compute"), std::string::npos);

  const fs::path src = fs::path(KX_SOURCE_DIR) / "src";
  for (const char* file : {"app/calc_main.cpp", "calc/sweep_picture.h"}) {
    std::ifstream in(src / file);
    ASSERT_TRUE(in) << file;
    std::string line;
    int includes = 0;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.rfind("#include \"", 0) != 0) continue;
      ++includes;
      const std::string target = line.substr(10, line.find('"', 10) - 10);
      EXPECT_TRUE(target.rfind("calc/", 0) == 0 || target.rfind("titration/", 0) == 0) << file << ":" << n << ": " << line;
    }
    EXPECT_GT(includes, 0) << file;
  }
}

// The library keeps its own copy of the CP437 table (it includes nothing of
// the platform): both convert every byte and character alike.
TEST(Layering, TheLibrarysNameConversionIsThePlatforms) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(kx::NameToUtf8(byte), kx::ToUtf8(byte)) << b;
    const std::string utf8 = kx::ToUtf8(byte);
    EXPECT_EQ(kx::NameToCp437(utf8), kx::Cp437(utf8)) << b;
  }
  for (const char* text : {"\u2019", "\u00b7", "\u20ac", "\xff", "caf\u00e9 \u00e0 ", "\xe2\x82"})
    EXPECT_EQ(kx::NameToCp437(text), kx::Cp437(text)) << text;
}

}  // namespace
