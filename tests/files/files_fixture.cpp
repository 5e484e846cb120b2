/*
 * Gives a curve-file test a started program, a private directory behind drive A:, and known global
 * state. SetUp prepares these in order; a test then fills the globals with StandardGraph, PutCurve
 * or SmallSystem and runs the code under test on them. PutCurve stores a curve both as real values
 * and as scaled integers, so a test can compare a file with either form. The byte and text helpers
 * reach the same files directly through Path.
 */
#include "files_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/main_program.h"
#include "graphics/graphics.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace kx {

namespace fs = std::filesystem;

void FilesTest::SetUp() {
  ProgramTest::SetUp();
  static int serial = 0;
  // The process id keeps test processes running side by side apart, and the serial number
  // separates the tests within one process.
  dir_ = fs::path(KX_BUILD_DIR) / "tests-files-tmp" / (std::to_string(::getpid()) + "-" + std::to_string(++serial));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  StartUp();
  OpenTestGraph();
  SetDriveDir('A', dir_.string());
}

void FilesTest::TearDown() {
  // With an error_code a failed removal does not throw, so ProgramTest::TearDown still runs.
  std::error_code ec;
  fs::remove_all(dir_, ec);
  ProgramTest::TearDown();
}

void FilesTest::PutCurve(int c, int n, int origin, int ycode, double base) {
  // Rows 1 and 2 hold the codes and the point count, so point k sits in row k + 2.
  XEI[1][c] = static_cast<integer>(origin);
  XEI[2][c] = 10;
  YEI[1][c] = static_cast<integer>(ycode);
  YEI[2][c] = static_cast<integer>(n);
  TYPECOURBE[c] = static_cast<byte>(ycode);
  NOMCOURBE[c] = "courbe " + std::to_string(c);
  const double ymax = ycode >= 20 ? 100 : 50;
  for (int k = 1; k <= n; ++k) {
    XE[k + 2][c] = k;
    YE[k + 2][c] = base + k / 10.0;
    // 20000 units span each range: x = 1 gives 80, and y = 1.1 gives 440 on the left axis but 220
    // on the right.
    XEI[k + 2][c] = static_cast<integer>(RoundHalfEven(k * 20000.0 / 250));
    YEI[k + 2][c] = static_cast<integer>(RoundHalfEven((base + k / 10.0) * 20000.0 / ymax));
  }
}

void FilesTest::StandardGraph(int curves, int origin) {
  XMIN = 0, XMAX = 250, YMIN1 = 0, YMAX1 = 50, YMIN2 = 0, YMAX2 = 0;
  FEX = 20000 / 250.0, FEY1 = 20000 / 50.0, FEY2 = 0;
  for (int c = 1; c <= curves; ++c) PutCurve(c, 5 + c, origin, 2, c);
  EXNCOURBE = static_cast<integer>(curves);
  CHCOURBE[1] = 2, CHCOURBE[2] = 0, CHCOURBE[3] = 10;
  LEGENDE = "Vo=10 ml  essai";
}

void FilesTest::SmallSystem() {
  NCT = 2, NCTD = 1, NRT = 1, NRTD = 1, NPR = 1, NCPLX = 1, NCR = 1;
  VO = 20, VM = 15;
  SELPROD[1].CIND = 12, SELPROD[1].CNOM = "CH3COOH", SELPROD[1].CIAB = 7, SELPROD[1].CJAB = 1;
  SELPROD[1].CC = 0.1, SELPROD[1].CV = 20;
  SELPROD[2].CIND = 40, SELPROD[2].CNOM = "NaOH", SELPROD[2].CIAB = 2, SELPROD[2].CC = 0.1;
  SELPROD[2].CCOND = 9;  // not stored
  PSNOM[1] = "CH3COO-", PSNOM[2] = "Ag+";
  PPKA[1][1] = 4.75, PPKD[1] = 3.2, PPKS[1] = 9.7;
  PXST[1][1] = -1, PXST[2][1] = 2, PXPR[3][1] = 1, PXPR[2][1] = -3;
  PCINI[1] = 0.1, PCINI[2] = 0.1, PCTIT[1] = -0.1;
  PASSAGE[1][1] = 1, PASSAGE[1][2] = 2, PASSAGE[2][1] = 0, PASSAGE[2][2] = 1;
}

bool FilesTest::BarShows(std::string_view text) {
  // The bar's outline takes the colour current when it was drawn.
  const std::vector<std::uint8_t> now = M().fb.pixels;
  const int colour = GetColor();
  bool same = false;
  // The text is redrawn in each candidate colour and compared with the saved pixels, which are put
  // back after each try; one full match is enough.
  for (int c : {colour, static_cast<int>(COULEUR[1]), static_cast<int>(COULEUR[5])}) {
    SetColor(c);
    MESGR(text);
    same = same || now == M().fb.pixels;
    M().fb.pixels = now;
  }
  SetColor(colour);
  return same;
}

std::vector<unsigned char> FilesTest::Bytes(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FilesTest::WriteBytes(const std::string& name, const std::vector<unsigned char>& b) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void FilesTest::WriteText(const std::string& name, const std::string& text) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace kx
