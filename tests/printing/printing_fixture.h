// Fixture of the printing tests: the program started, a graph of a few
// curves on the screen, LPT1 sent to a file of a fresh folder of the build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/program_test.h"

namespace kx {

class PrintingTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Graphics opened with driver and mode (0, 0: detected VGA 640 x 480),
  // the main menu bar drawn over it.
  void Graph(int driver = 0, int mode = 0);
  // Curve c of quantity type named name, with points rows 3 .. 2 + n at
  // world x = 400 + 180 (row - 3) and world y = y(row); physical values
  // x / 1000 and y / 1000; stored volumes for the rows of the points.
  void Curve(int c, int type, const char* name, int n, const std::function<int(int)>& y);
  // Draws the stored curves (the screen the dump copies).
  void DrawCurves();
  // Runs body inside one print request on LPT1 and gives its bytes.
  std::vector<std::uint8_t> Request(const std::function<void()>& body);
  // The printed lines of a text stream, CR LF removed, as UTF-8.
  static std::vector<std::string> Lines(const std::vector<std::uint8_t>& bytes);
  // True when the message bar shows text (CP437) as MESGR draws it.
  static bool BarShows(const std::string& text);
  // Text of a PDF by pdftotext -layout.
  static std::string PdfText(const std::filesystem::path& pdf);
  static int PdfPages(const std::filesystem::path& pdf);
  // Text without its blanks and line ends.
  static std::string Packed(const std::string& text);

  std::filesystem::path dir_;
};

}  // namespace kx
