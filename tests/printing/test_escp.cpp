// The emulated dot-matrix printer read as a plain module: bytes in, pages out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/escp.h"
#include "platform/printer.h"

namespace kx {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A bit-image command: ESC * and the mode, the column count with its low byte first, then one byte
// for each column of 8 dots. 640 columns is 0x280, sent as 0x80 0x02.
std::string Band(char mode, int columns, std::uint8_t fill) {
  std::string s = "\x1B*";
  s += mode;
  s += static_cast<char>(columns & 0xFF);
  s += static_cast<char>(columns >> 8);
  s += std::string(static_cast<std::size_t>(columns), static_cast<char>(fill));
  return s;
}

// The literals below are cut after some hex escapes because an escape takes in every hex digit
// that follows: "\x1B3" would be read as one character, not as ESC and 3.
TEST(Escp, TextGoesAtTenCharactersPerInchOnLinesOfASixthOfAnInch) {
  EscpDocument doc = InterpretEscp(Bytes("AB\r\n\xC4\xB3\x82\r\n\x1B" "3\x18" "x\n\x1B" "2y\rz\n"));
  ASSERT_EQ(doc.pages.size(), 1u);
  const auto& t = doc.pages[0].text;
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].chars, "AB");
  EXPECT_EQ(t[0].x, 0);
  EXPECT_EQ(t[1].chars, "\xC4\xB3\x82");  // box drawing and é stay CP437
  // Positions are in 1/216 inch, so a line of a sixth of an inch is 36. After ESC 3 24 the line
  // feed behind x moves by 24 only: 72 + 24 = 96.
  EXPECT_EQ(t[1].y, 36);
  EXPECT_EQ(t[2].y, 72);
  // x at 24/216, then y printed after a line of 24 with the head still right of x.
  EXPECT_EQ(t[3].chars, "y");
  EXPECT_EQ(t[3].y, 96);
  EXPECT_EQ(t[3].x, kEscpCharWidth);
  // A CR alone brings the head back to the left margin, so z begins a run of its own instead of
  // joining y.
  EXPECT_EQ(t[4].chars, "z");
  EXPECT_EQ(t[4].x, 0);
  EXPECT_EQ(doc.skipped_commands, 0);
}

// The length 17 is given because the zero bytes inside the literal would otherwise end the string.
// The five commands take 0, 1, 3, 2 and 0 parameter bytes. The parameter of ESC ! is itself the
// letter A, so a parameter left unread would show as a second A in the text.
TEST(Escp, UnknownCommandsAreSkippedWithTheirParameters) {
  // Bold, master select, tab stops, page length in lines, an unknown letter.
  EscpDocument doc = InterpretEscp(Bytes(std::string("\x1B" "E" "\x1B!\x41" "\x1B" "B\x05\x0A\x00" "\x1B" "C\x00\x0B" "\x1B~A", 17)));
  ASSERT_EQ(doc.pages.size(), 1u);
  ASSERT_EQ(doc.pages[0].text.size(), 1u);
  EXPECT_EQ(doc.pages[0].text[0].chars, "A");
  EXPECT_EQ(doc.skipped_commands, 5);
}

TEST(Escp, BitImageDensitiesFollowTheModeByte) {
  const int expected[8] = {60, 120, 120, 240, 80, 72, 90, 144};
  for (int m = 0; m <= 7; ++m) {
    EscpDocument doc = InterpretEscp(Bytes(Band(static_cast<char>(m), 10, 0xA5)));
    ASSERT_EQ(doc.pages.size(), 1u) << m;
    ASSERT_EQ(doc.pages[0].images.size(), 1u) << m;
    EXPECT_EQ(doc.pages[0].images[0].dpi, expected[m]) << m;
    EXPECT_EQ(doc.pages[0].images[0].columns, std::vector<std::uint8_t>(10, 0xA5)) << m;
  }
  // ESC L has no mode byte and prints at 120 per inch. The high byte of the count 2 is zero, which
  // a plain literal could not carry, so it is appended as a string of one character.
  EscpDocument l = InterpretEscp(Bytes("\x1BL\x02" + std::string(1, '\0') + "\xFF\x01"));
  ASSERT_EQ(l.pages[0].images.size(), 1u);
  EXPECT_EQ(l.pages[0].images[0].dpi, 120);
  EXPECT_EQ(l.pages[0].images[0].columns, (std::vector<std::uint8_t>{0xFF, 0x01}));
}

TEST(Escp, AFullWidthBandWrapsTheNextOneToTheNextLine) {
  // 640 dots at 80 per inch fill the 8-inch line: without line ends the
  // bands still come one under the other.
  std::string s = "\x1B" "3\x18" + Band(4, 640, 1) + Band(4, 640, 2);
  EscpDocument doc = InterpretEscp(Bytes(s));
  const auto& im = doc.pages.at(0).images;
  ASSERT_EQ(im.size(), 2u);
  EXPECT_EQ(im[0].y, 0);
  EXPECT_EQ(im[1].x, 0);
  // The wrap feeds by the spacing in force, the 24 set with ESC 3, so bands of 8 dots join without
  // a gap.
  EXPECT_EQ(im[1].y, 24);
  // Dots past the right margin are lost: 720 at 80 per inch is 9 inches.
  EscpDocument wide = InterpretEscp(Bytes(Band(4, 720, 1)));
  EXPECT_EQ(wide.pages.at(0).images.at(0).columns.size(), 640u);
}

// Seventy lines fill one page and part of a second, the form feed ends that one, and P stands at
// the top of the third. This holds for page lengths of 35 to 69 lines; 2376 units, for example,
// would give 66 and 4.
TEST(Escp, PagesBreakWhenFullAndOnFormFeed) {
  std::string s;
  for (int i = 0; i < 70; ++i) s += "L\r\n";
  s += "\fP";
  EscpOptions options;
  EscpDocument doc = InterpretEscp(Bytes(s), options);
  ASSERT_EQ(doc.pages.size(), 3u);
  int per_page = options.page_length / 36;
  EXPECT_EQ(static_cast<int>(doc.pages[0].text.size()), per_page);
  EXPECT_EQ(static_cast<int>(doc.pages[1].text.size()), 70 - per_page);
  ASSERT_EQ(doc.pages[2].text.size(), 1u);
  EXPECT_EQ(doc.pages[2].text[0].y, 0);
}

TEST(Escp, ATruncatedStreamEndsCleanly) {
  // The third stream announces 0x280 = 640 columns and carries two bytes of them, hence the limit
  // of 2 on what an image may hold.
  for (const std::string& s : {std::string("\x1B"), std::string("\x1B*\x04\x80"), std::string("\x1B*\x04\x80\x02\x01\x02"),
                               std::string("\x1BL"), std::string("\x1B" "3")}) {
    EscpDocument doc = InterpretEscp(Bytes(s));
    for (const auto& p : doc.pages)
      for (const auto& im : p.images) EXPECT_LE(im.columns.size(), 2u);
  }
}

TEST(PrinterDestination, OptionsAreReadAndPatternsChecked) {
  struct Case {
    const char* text;
    bool ok;
    PrinterDestination::Kind kind;
    const char* name1;  // the name of request 1 for pdf
  } cases[] = {
      {"pdf:impression-%03d.pdf", true, PrinterDestination::Kind::Pdf, "impression-001.pdf"},
      {"pdf:cours.pdf", true, PrinterDestination::Kind::Pdf, "cours.pdf"},
      {"pdf:a%%-%d.pdf", true, PrinterDestination::Kind::Pdf, "a%-1.pdf"},
      {"raw:/dev/usb/lp0", true, PrinterDestination::Kind::Raw, ""},
      {"pdf:%s.pdf", false, {}, ""},
      {"pdf:%d-%d.pdf", false, {}, ""},
      {"pdf:%n", false, {}, ""},
      {"pdf:x%", false, {}, ""},
      {"pdf:", false, {}, ""},
      {"lpr:", false, {}, ""},
  };
  for (const Case& c : cases) {
    PrinterDestination d;
    std::string error;
    EXPECT_EQ(ParsePrinterDestination(c.text, d, error), c.ok) << c.text;
    // A refused text has to come with a message; d is not looked at then, so kind and name1 in
    // those rows are only fillers.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(d.kind, c.kind) << c.text;
    if (d.kind == PrinterDestination::Kind::Pdf) {
      // A doubled percent sign gives one and %d takes the request number: a%%-%d.pdf becomes
      // a%-1.pdf. A pattern without a number keeps its name.
      EXPECT_EQ(ExpandPrinterPattern(d.target, 1), c.name1) << c.text;
    }
  }
}

}  // namespace
}  // namespace kx
