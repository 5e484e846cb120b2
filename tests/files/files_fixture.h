// Fixture of the curve-file tests: the program started (message tables of
// the build), graphics open as a graph leaves it, a fresh temporary
// directory mapped as drive A:, and helpers that fill the curve store.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_test.h"

namespace kx {

class FilesTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Curve c with n points: x = k, y = base + k / 10, world units over the
  // ranges x 0..250, left y 0..50, right y 0..100; origin and y code given.
  static void PutCurve(int c, int n, int origin, int ycode, double base);
  // Ranges of PutCurve's curves, pH against volume, LEGENDE set.
  static void StandardGraph(int curves, int origin);
  // A small chemical system in the globals (two products, one complex).
  static void SmallSystem();
  // The message bar, as it is, shows text (CP437) exactly as MESGR draws it.
  static bool BarShows(std::string_view text);

 public:  // file helpers, also for the cases of table-driven tests
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  std::vector<unsigned char> Bytes(const std::string& name) const;
  void WriteBytes(const std::string& name, const std::vector<unsigned char>& b) const;
  void WriteText(const std::string& name, const std::string& text) const;

  std::filesystem::path dir_;
};

}  // namespace kx
