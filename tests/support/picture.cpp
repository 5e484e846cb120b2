/*
 * Turns pixel data into something a failed test can explain: a count and a position for areas,
 * run-length text for whole screens. The text goes through MatchesGolden, whose verdict is
 * returned unchanged; the PNG is only an extra for the eye.
 */
#include "support/picture.h"

#include <filesystem>

#include "platform/render.h"
#include "support/golden.h"

namespace kx {

::testing::AssertionResult SameArea(const Pixels& now, const Pixels& want, int x1, int y1, int x2) {
  if (now == want) return ::testing::AssertionSuccess();
  if (now.size() != want.size()) return ::testing::AssertionFailure() << "areas of different sizes";
  int width = x2 - x1 + 1;
  // The areas have equal sizes but are not equal, so a differing pixel exists and the scan needs
  // no bound.
  std::size_t k = 0;
  while (now[k] == want[k]) ++k;
  long differ = 0;
  for (std::size_t i = 0; i < now.size(); ++i) differ += now[i] != want[i];
  // Both edge columns belong to the area: with x1 = 10 and x2 = 19 the width is 10, and k = 23
  // gives column 13, row y1 + 2.
  return ::testing::AssertionFailure() << differ << " pixels differ, the first at (" << x1 + static_cast<int>(k) % width
                                       << ", " << y1 + static_cast<int>(k) / width << "): " << int(now[k])
                                       << " instead of " << int(want[k]);
}

std::string RunLengthRows(const Framebuffer& fb) {
  std::string out = std::to_string(fb.width) + "x" + std::to_string(fb.height) + "\n";
  for (int y = 0; y < fb.height; ++y) {
    out += std::to_string(y) + ":";
    int x = 0;
    while (x < fb.width) {
      int c = fb.at(x, y), n = 0;
      // Runs end at the row's edge, so a row of 640 pixels of colour 0 reads "0*640".
      for (; x < fb.width && fb.at(x, y) == c; ++x) ++n;
      out += " " + std::to_string(c) + "*" + std::to_string(n);
    }
    out += "\n";
  }
  return out;
}

::testing::AssertionResult MatchesPicture(const std::string& name, const Framebuffer& fb) {
  ::testing::AssertionResult same = MatchesGolden(name + ".rle", RunLengthRows(fb));
  if (!same) {
    Machine shown;
    shown.fb = fb;
    // Set on the copy, so the caller's framebuffer keeps its own flag.
    shown.fb.active = true;
    const std::filesystem::path png = std::filesystem::path(KX_BUILD_DIR) / "golden-actual" / (name + ".png");
    std::filesystem::create_directories(png.parent_path());
    WritePng(png.string(), RenderScreen(shown));
  }
  return same;
}

}  // namespace kx
