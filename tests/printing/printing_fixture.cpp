/*
 * Gives each printing test a known starting state and the steps a print request is made of. SetUp
 * starts the program and sends LPT1 and COM1 to files in a folder named after the running test.
 * Graph then opens the screen, Curve fills the program's global curve tables, and DrawCurves draws
 * from those tables. Request brackets a body between opening and closing LPT1 and returns the
 * bytes, which Lines splits into text. The remaining helpers compare the message bar or read a
 * finished PDF through command-line tools.
 */
#include "printing_fixture.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/main_program.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/printer.h"
#include "platform/serial.h"

namespace kx {

namespace fs = std::filesystem;

void PrintingTest::SetUp() {
  ProgramTest::SetUp();
  StartUp();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized test names hold slashes, which would otherwise split the folder name into nested
  // folders.
  std::replace(name.begin(), name.end(), '/', '_');
  dir_ = fs::path(KX_BUILD_DIR) / "printing-tests" / name;
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  LPT1() = PrinterPort{};
  LPT1().SetDestination({PrinterDestination::Kind::Raw, (dir_ / "lpt1.bin").string()});
  PAR[2] = 4;
  // The plot entry draws on the emulated plotter, here in the test's folder.
  std::string error;
  auto plotter = MakeSerialLine("plotter:" + (dir_ / "trace-%03d").string(), error);
  ASSERT_TRUE(plotter) << error;
  AttachSerialPort(1, std::move(plotter));
}

void PrintingTest::TearDown() {
  std::string where;
  LPT1().Close(where);
  LPT1().SetDestination({});
  ResetSerialPorts();
  ProgramTest::TearDown();
}

void PrintingTest::Graph(int driver, int mode) {
  PAR[19] = static_cast<integer>(driver);
  PAR[20] = static_cast<integer>(mode);
  INITGRAPHIC();
  ClearExitHandlers();
  OLDEXITPROC = false;
  IGR = true;
  DEFINEWINDOW(0, 0, 1, 1, false);
  DEFINEWORLD(-2000, -3000, 22000, 22000);
  SetAxisTitles();
  SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
  MENUPRINCIPAL();
  LEGENDE = "Acide faible par base forte";
  MESGR(LEGENDE);
}

void PrintingTest::Curve(int c, int type, const char* name, int n, const std::function<int(int)>& y) {
  TYPECOURBE[c] = static_cast<byte>(type);
  NOMCOURBE[c] = name;
  XEI[1][c] = 0;
  YEI[2][c] = static_cast<integer>(n);
  // Rows 1 and 2 hold per-curve values, so the points start at row 3: n = 60 fills rows 3 to 62,
  // with x from 400 to 11020.
  for (int r = 3; r <= 2 + n; ++r) {
    XEI[r][c] = static_cast<integer>(400 + 180 * (r - 3));
    YEI[r][c] = static_cast<integer>(y(r));
    XE[r][c] = XEI[r][c] / 1000.0;
    YE[r][c] = YEI[r][c] / 1000.0;
    STRES[r][1] = XE[r][c] + 0.001;
  }
  EXNCOURBE = std::max<integer>(EXNCOURBE, static_cast<integer>(c));
  CHCOURBE[3] = 10;
}

void PrintingTest::DrawCurves() {
  // Each stroke joins a row to the one before it, hence the start at row 4; a curve of one point
  // draws nothing.
  for (int c = 1; c <= EXNCOURBE; ++c)
    for (int r = 4; r <= 2 + YEI[2][c]; ++r) DRAWLINE(XEI[r - 1][c], YEI[r - 1][c], XEI[r][c], YEI[r][c], c, 0);
}

std::vector<std::uint8_t> PrintingTest::Request(const std::function<void()>& body) {
  std::string error;
  EXPECT_TRUE(LPT1().Open(error)) << error;
  Run(body);
  std::string where;
  EXPECT_TRUE(LPT1().Close(where));
  return LPT1().bytes();
}

std::vector<std::string> PrintingTest::Lines(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the CR LF pair ends a line; a lone CR or LF stays in the text.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(ToUtf8(cur));
      cur.clear();
      ++i;
    } else {
      cur.push_back(static_cast<char>(bytes[i]));
    }
  }
  if (!cur.empty()) lines.push_back(ToUtf8(cur));
  return lines;
}

// Draws the expected message over the current screen, compares the rows from top down to the last,
// then puts the saved pixels back. The viewport and the drawing colour stay as set here.
bool PrintingTest::BarShows(const std::string& text) {
  const std::vector<std::uint8_t> now = M().fb.pixels;
  const long top = static_cast<long>(MAXY - 2 * TextHeight("M") - 4) * M().fb.width;
  SetViewPort(0, 0, MAXX, MAXY, true);
  SetColor(COULEUR[1]);
  MESGR(text);
  bool same = std::equal(now.begin() + top, now.end(), M().fb.pixels.begin() + top);
  M().fb.pixels = now;
  return same;
}


std::string PrintingTest::PdfText(const fs::path& pdf) {
  return CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

std::string PrintingTest::Packed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

int PrintingTest::PdfPages(const fs::path& pdf) {
  std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  auto at = info.find("Pages:");
  // The 6 skips "Pages:" itself, and atoi passes over the blanks that follow; -1 means that no
  // page count was found.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace kx
