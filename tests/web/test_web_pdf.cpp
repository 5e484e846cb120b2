// The browser build's PDF writer (no cairo) against the native one: the same
// printed pages must read the same (pdftotext), lie on the same A4 sheets and
// put the pins of bit images on the same spots.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/escp.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/web/web_pdf.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

std::string Packed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class PlainPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(KX_BUILD_DIR) / "test_web_pdf" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The native writer is the PDF module beside the program in the build.
    M().program_path = std::string(KX_BUILD_DIR) + "/kemitrax";
  }
  // Writes doc with both writers: the native one as native.pdf, ours as plain.pdf.
  void WriteBoth(const EscpDocument& doc) {
    std::string error;
    ASSERT_TRUE(WriteEscpPdf(doc, (dir_ / "native.pdf").string(), error)) << error;
    ASSERT_TRUE(WritePlainPdf(doc, (dir_ / "plain.pdf").string(), error)) << error;
  }
  std::string Text(const char* name) { return CommandOutput("pdftotext -layout '" + (dir_ / name).string() + "' - 2>&1"); }
  std::string Info(const char* name) {
    std::string info = CommandOutput("pdfinfo '" + (dir_ / name).string() + "' 2>&1");
    std::string keep;
    std::istringstream lines(info);
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("Pages:", 0) == 0 || l.rfind("Page size:", 0) == 0 || l.rfind("Syntax", 0) == 0) keep += l + "\n";
    return keep;
  }
  // The sheet rendered in grey at 72 dpi, as a PGM's pixels; its width in width.
  std::string Pixels(const char* name, int* width = nullptr) {
    std::string pgm = CommandOutput("pdftoppm -r 72 -gray -aa no -aaVector no '" + (dir_ / name).string() + "' 2>/dev/null");
    std::istringstream header(pgm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    header >> magic >> w >> h >> max;
    if (magic != "P5" || !header || w <= 0) return {};
    if (width) *width = w;
    std::size_t at = static_cast<std::size_t>(header.tellg()) + 1;
    return at + static_cast<std::size_t>(w) * h <= pgm.size() ? pgm.substr(at) : std::string();
  }
  fs::path dir_;
};

TEST_F(PlainPdf, TextReadsAsTheNativePagesDoOnTheSameSheets) {
  // Accents, a PDF string's own specials, tabs and two pages.
  std::string stream = Cp437("Titrage de l'acide éthanoïque (0,1 mol/l) \\ à 25 °C\r\n") +
                       Cp437("\tpKa = 4,75   ß = 3,2\r\n\r\n   dernière ligne\x0C") + Cp437("Page deux : ç ù ê\r\n");
  EscpDocument doc = InterpretEscp(Bytes(stream));
  ASSERT_EQ(doc.pages.size(), 2u);
  WriteBoth(doc);
  std::string text = Text("plain.pdf");
  EXPECT_NE(text.find("acide éthanoïque (0,1 mol/l) \\ à 25 °C"), std::string::npos) << text;
  // pdftotext guesses the leading blanks from the glyphs' widths: the words must agree.
  EXPECT_EQ(Packed(text), Packed(Text("native.pdf")));
  EXPECT_EQ(Info("plain.pdf"), Info("native.pdf"));
  EXPECT_NE(Info("plain.pdf").find("Pages:           2"), std::string::npos) << Info("plain.pdf");
}

TEST_F(PlainPdf, BitImagePinsFallOnTheNativeSpots) {
  // ESC * 1 (120 dpi) and ESC K (60 dpi) lines, a text line between them.
  std::string stream = "\x1B*\x01\x40\x01";
  for (int i = 0; i < 320; ++i) stream += static_cast<char>(i % 3 ? 0xF0 : 0x0F);
  stream += "\r\n\r\n\x1BK\x20";
  stream += '\0';
  for (int i = 0; i < 32; ++i) stream += static_cast<char>(0xFF);
  stream += "\r\n";
  WriteBoth(InterpretEscp(Bytes(stream)));
  std::string plain = Pixels("plain.pdf"), native = Pixels("native.pdf");
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), native.size());
  std::size_t dark = 0, differ = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    dark += static_cast<unsigned char>(plain[i]) < 128;
    differ += (static_cast<unsigned char>(plain[i]) < 128) != (static_cast<unsigned char>(native[i]) < 128);
  }
  EXPECT_GT(dark, 500u);
  EXPECT_EQ(differ, 0u);
}

TEST_F(PlainPdf, CharactersCourierLacksAreDrawnFromTheScreenFont) {
  // A rule of box-drawing dashes: no text, but a dark line across its 30 cells.
  WriteBoth(InterpretEscp(Bytes(std::string(30, '\xC4') + "\r\n")));
  int width = 0;
  std::string pixels = Pixels("plain.pdf", &width);
  ASSERT_GT(pixels.size(), 36u * width);
  int longest = 0;
  for (int row = 24; row < 36; ++row) {
    int run = 0;
    for (int x = 0; x < width; ++x) {
      run = static_cast<unsigned char>(pixels[static_cast<std::size_t>(row * width + x)]) < 128 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  // 30 tenths of an inch at 72 dpi: 216 points, less a pixel of rounding.
  EXPECT_GE(longest, 214);
}

TEST_F(PlainPdf, AnUnwritableFileIsRefusedWithAMessage) {
  std::string error;
  fs::path path = dir_ / "absent" / "page.pdf";
  EXPECT_FALSE(WritePlainPdf(InterpretEscp(Bytes("x\r\n")), path.string(), error));
  EXPECT_EQ(error, Cp437("Imprimante : impossible d'écrire " + path.string()));
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kx
