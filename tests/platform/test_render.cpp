// Console fonts, the screen picture and its PNG file.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fonts.h"
#include "platform/machine.h"
#include "platform/render.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

const std::string kSystemFonts = "/usr/share/consolefonts";

// A scratch folder, removed with its contents at the end of the test.
class ScratchDir {
 public:
  // The folder is named after the running test, so an object can only be made inside one, and two
  // alive at once in the same test would share a folder and empty it under each other.
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kx_") + info->test_suite_name() + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold slashes
    path_ = fs::path(::testing::TempDir()) / name;
    // A run that was killed may have left files here, and they could make a test about a missing
    // file pass or fail wrongly.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  // Builds the path without creating anything, so it also serves for files that must be absent.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A failed ASSERT returns from this helper only; the calling test goes on and then fails on the
// missing file.
void WriteGz(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(f);
}

// Appends the lowest byte first, as PSF2 headers store their numbers: 40 becomes 28 00 00 00 in
// hexadecimal.
void Put32(std::vector<std::uint8_t>& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Glyph c of a synthetic font: each row holds the byte c ^ row, so every
// glyph and row is told apart.
std::uint8_t SyntheticRow(int c, int row) { return static_cast<std::uint8_t>(c ^ (row * 37)); }

// Four header bytes (two of signature, the mode, the height), then one byte per glyph row. A font
// of 256 glyphs of 16 rows takes 4 + 4096 = 4100 bytes.
std::vector<std::uint8_t> Psf1(int height, int glyphs) {
  std::vector<std::uint8_t> d = {0x36, 0x04, static_cast<std::uint8_t>(glyphs == 512 ? 1 : 0),
                                 static_cast<std::uint8_t>(height)};
  for (int c = 0; c < glyphs; ++c)
    for (int r = 0; r < height; ++r) d.push_back(SyntheticRow(c, r));
  return d;
}

// The parameters allow headers that contradict themselves. Their order differs from the file's,
// where the bytes per glyph come before the height and the width.
std::vector<std::uint8_t> Psf2(std::uint32_t header_size, std::uint32_t glyphs, std::uint32_t height,
                               std::uint32_t width, std::uint32_t bytes_per_glyph) {
  std::vector<std::uint8_t> d = {0x72, 0xB5, 0x4A, 0x86};
  Put32(d, 0);
  Put32(d, header_size);
  Put32(d, 0);
  Put32(d, glyphs);
  Put32(d, bytes_per_glyph);
  Put32(d, height);
  Put32(d, width);
  // The signature and seven numbers make 32 bytes. A larger header size is filled with zeros, 8 of
  // them for 40, so the glyphs start where the header says; the maximum keeps a smaller size from
  // cutting the fields already written.
  d.resize(std::max<std::size_t>(d.size(), header_size), 0);
  // The glyph data follows bytes_per_glyph, not the height, so a wrong glyph size is backed by
  // real bytes and the file is not also too short.
  for (std::uint32_t c = 0; c < glyphs; ++c)
    for (std::uint32_t r = 0; r < bytes_per_glyph; ++r) d.push_back(SyntheticRow(static_cast<int>(c), static_cast<int>(r)));
  return d;
}

// Looks at the rows within the font's height only, as rows below it are not part of the glyph.
bool Blank(const BitmapFont& f, std::uint8_t c) {
  for (int y = 0; y < f.height; ++y)
    if (f.glyph[c][y]) return false;
  return true;
}

// ---- Fonts of the system ----

TEST(Fonts, TextFontHasCp437Glyphs) {
  const BitmapFont& f = Font8x16();
  EXPECT_EQ(f.height, 16);
  EXPECT_FALSE(Blank(f, 'A'));
  EXPECT_FALSE(Blank(f, 0x82));  // é
  EXPECT_TRUE(Blank(f, ' '));
  // Double and single horizontal box lines are different glyphs.
  EXPECT_NE(f.glyph[0xCD], f.glyph[0xC4]);
  // The full block fills its cell; the upper and lower half blocks share
  // it without overlap, the upper one starting at the top.
  EXPECT_EQ(f.glyph[0xDF][0], 0xFF);
  EXPECT_EQ(f.glyph[0xDF][15], 0x00);
  // With OR giving all ones and AND giving zero, the two halves are exact complements in every
  // row.
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(f.glyph[0xDB][y], 0xFF) << "row " << y;
    EXPECT_EQ(f.glyph[0xDF][y] | f.glyph[0xDC][y], 0xFF) << "row " << y;
    EXPECT_EQ(f.glyph[0xDF][y] & f.glyph[0xDC][y], 0x00) << "row " << y;
  }
}

TEST(Fonts, GraphicsFontIsCp437NotCp865) {
  const BitmapFont& f = Font8x8();
  EXPECT_EQ(f.height, 8);
  // The reference fonts are read straight from the system folder, so the comparison does not go
  // through the font under test.
  BitmapFont cp850, cp865;
  std::string error;
  ASSERT_TRUE(ReadPsfFont(kSystemFonts + "/cp850-8x8.psf.gz", 8, cp850, error)) << error;
  ASSERT_TRUE(ReadPsfFont(kSystemFonts + "/cp865-8x8.psf.gz", 8, cp865, error)) << error;
  // Where code page 865 has ø, Ø and ¤, CP437 has ¢, ¥ and ».
  EXPECT_EQ(f.glyph[0x9B], cp850.glyph[0xBD]);
  // The yen sign is 9D in CP437 but BE in code page 850, hence the two different indexes; the next
  // sign has the same code in both.
  EXPECT_EQ(f.glyph[0x9D], cp850.glyph[0xBE]);
  EXPECT_EQ(f.glyph[0xAF], cp850.glyph[0xAF]);
  EXPECT_NE(f.glyph[0x9B], cp865.glyph[0x9B]);
  // A sample of codes on which CP437 and code page 865 agree: A, é, a single and a double line,
  // alpha and the degree sign.
  for (int c : {0x41, 0x82, 0xC4, 0xCD, 0xE0, 0xF8})
    EXPECT_EQ(f.glyph[c], cp865.glyph[c]) << "glyph " << c;
  EXPECT_NE(f.glyph[0xCD], f.glyph[0xC4]);
  EXPECT_FALSE(Blank(f, 'A'));
}

// ---- The PSF reader on files made here ----

struct PsfCase {
  const char* name;
  // The content before any compression; gzip says whether it is compressed on its way to the disk.
  std::vector<std::uint8_t> bytes;
  bool gzip;
  // The height asked of the reader, which in the refused cases may differ from the one in the
  // file.
  int height;
  const char* error_part;  // nullptr: must read
};

// Without this, GoogleTest would describe a failing case by the raw bytes of the structure. It is
// found through the namespace of PsfCase and has to stay in it.
void PrintTo(const PsfCase& c, std::ostream* os) { *os << c.name; }

class PsfRead : public ::testing::TestWithParam<PsfCase> {};

TEST_P(PsfRead, ReadsOrSaysWhy) {
  const PsfCase& c = GetParam();
  ScratchDir dir;
  // Compressed and plain files get the same name, so the reader has to tell them apart by their
  // content.
  std::string path = dir.File("font.psf");
  if (c.gzip)
    WriteGz(path, c.bytes);
  else
    WriteBytes(path, c.bytes);
  BitmapFont f;
  std::string error;
  bool ok = ReadPsfFont(path, c.height, f, error);
  if (!c.error_part) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(f.height, c.height);
    // The first two glyphs show a wrong start or glyph size, and the last of the 256 shows an
    // error that grows along the file.
    for (int g : {0, 1, 0x41, 0xFF})
      for (int r = 0; r < c.height; ++r) ASSERT_EQ(f.glyph[g][r], SyntheticRow(g, r)) << "glyph " << g << " row " << r;
  } else {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    // The user must learn which file is at fault as well as why, so the path is required next to
    // the reason.
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// Works on its own copy. The number of bytes to drop must not exceed the size, as the unsigned
// subtraction would wrap.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> d, std::size_t drop) {
  d.resize(d.size() - drop);
  return d;
}

// Each refused file aims at one fault. In psf2_wide, 9 points need 2 bytes a row, and 16 rows make
// the 32 bytes given, so the width is the only objection. In psf2_bad_glyph_size, 8 rows of one
// byte make 8, not 9. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PsfRead,
    ::testing::Values(
        PsfCase{"psf1_gz", Psf1(16, 256), true, 16, nullptr},
        PsfCase{"psf1_plain", Psf1(8, 256), false, 8, nullptr},
        PsfCase{"psf1_512", Psf1(8, 512), true, 8, nullptr},
        PsfCase{"psf2", Psf2(32, 256, 16, 8, 16), true, 16, nullptr},
        PsfCase{"psf2_longer_header", Psf2(40, 300, 8, 8, 8), false, 8, nullptr},
        PsfCase{"psf2_narrow", Psf2(32, 256, 8, 6, 8), false, 8, nullptr},
        PsfCase{"psf1_wrong_height", Psf1(14, 256), true, 16, "14 lignes"},
        PsfCase{"psf1_truncated", Truncated(Psf1(16, 256), 1), true, 16, "tronqué"},
        PsfCase{"psf1_header_only", {0x36, 0x04, 0x00, 0x10}, true, 16, "tronqué"},
        PsfCase{"psf2_wide", Psf2(32, 256, 16, 9, 32), true, 16, "9 points"},
        PsfCase{"psf2_few_glyphs", Psf2(32, 128, 8, 8, 8), true, 8, "moins de 256"},
        PsfCase{"psf2_short_header", {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}, true, 8, "PSF2"},
        PsfCase{"psf2_bad_glyph_size", Psf2(32, 256, 8, 8, 9), true, 8, "incohérente"},
        PsfCase{"not_psf", {'h', 'e', 'l', 'l', 'o'}, true, 16, "pas une police PSF"},
        PsfCase{"empty", {}, false, 16, "pas une police PSF"}),
    [](const ::testing::TestParamInfo<PsfCase>& info) { return std::string(info.param.name); });

TEST(PsfReadFile, HeaderSizePastTheEndIsRefused) {
  ScratchDir dir;
  std::vector<std::uint8_t> d = Psf2(32, 256, 8, 8, 8);
  // Header size field (bytes 8..11) pointing far beyond the data.
  d[8] = 0xFF;
  d[9] = 0xFF;
  d[10] = 0xFF;
  // With the low byte first the field reads 0x7FFFFFFF, the largest signed 32-bit number: it stays
  // positive in a signed variable, and adding the glyph size to it in 32 bits could overflow.
  d[11] = 0x7F;
  WriteGz(dir.File("f.psf.gz"), d);
  BitmapFont f;
  std::string error;
  EXPECT_FALSE(ReadPsfFont(dir.File("f.psf.gz"), 8, f, error));
  EXPECT_NE(error.find("en-tête PSF2 invalide"), std::string::npos) << error;
}

TEST(PsfReadFile, DamagedCompressionAndMissingFile) {
  ScratchDir dir;
  // A gzip stream cut in its middle.
  std::string whole = dir.File("whole.gz");
  WriteGz(whole, Psf1(16, 256));
  std::ifstream in(whole, std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as the declaration of a
  // function.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The front half keeps the gzip signature, so the file still opens as compressed and fails while
  // its data is being read.
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir.File("cut.gz"), bytes);
  BitmapFont f;
  std::string error;
  EXPECT_FALSE(ReadPsfFont(dir.File("cut.gz"), 16, f, error));
  EXPECT_NE(error.find("illisible"), std::string::npos) << error;

  // Cleared so that the message of the cut file cannot satisfy the checks on the absent one.
  error.clear();
  EXPECT_FALSE(ReadPsfFont(dir.File("absent.psf.gz"), 16, f, error));
  EXPECT_NE(error.find("introuvable"), std::string::npos) << error;
  EXPECT_NE(error.find("absent.psf.gz"), std::string::npos) << error;
}

// ---- A missing font ends the program ----

// Draws the screen at every change, as a window does.
class DrawingPresenter final : public Presenter {
 public:
  // A run that gets as far as waiting for a key halts with code 0 instead of hanging, and 0 cannot
  // be mistaken for the 2 these tests expect.
  void WaitForKey(Machine&) override { Halt(0); }
  void PollInput(Machine&) override {}
  std::uint64_t NowMs() override { return 0; }
  void Delay(std::uint32_t) override {}
  void Sound(unsigned) override {}
  void NoSound() override {}
  void Bell() override {}
  // Drawing the text screen needs the 8x16 font, so a message about that font leads back to
  // loading it.
  void ScreenChanged(Machine& m) override { last = RenderScreen(m); }
  RgbImage last;
};

class MissingFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    M().SetPresenter(&presenter_);
    // Fonts loaded by an earlier test must be dropped, or the folder named in KX_FONT_DIR would
    // not be looked at.
    UnloadFonts();
  }
  // The environment, the fonts and the machine are shared by the whole process. The variable goes
  // first and the fonts after it, so that the next test loads the system's fonts and not the
  // synthetic one.
  void TearDown() override {
    unsetenv("KX_FONT_DIR");
    UnloadFonts();
    // The machine holds a pointer to a member of this fixture, so it is detached before the
    // fixture is destroyed.
    M().SetPresenter(nullptr);
    ResetMachine();
  }
  // Collects the character codes of one row, counted from 0, without their colours, and turns them
  // from CP437 into UTF-8 for the comparison.
  std::string ScreenRow(int y) const {
    std::string row;
    for (const TextCell& c : M().text.cell[y]) row.push_back(static_cast<char>(c.ch));
    return ToUtf8(row);
  }
  DrawingPresenter presenter_;
};

TEST_F(MissingFont, TextFontIsFatalWithItsName) {
  ScratchDir dir;
  // The folder is empty, so no font can be found in it.
  setenv("KX_FONT_DIR", dir.Path().c_str(), 1);
  // The fatal message is drawn with the very font that is missing; this
  // must end with exit code 2, not recurse.
  EXPECT_EQ(RunProgram([] { Font8x16(); }), 2);
  // The rows are joined with nothing between them, so a file name broken at the right edge is
  // found in one piece.
  std::string screen = ScreenRow(0) + ScreenRow(1) + ScreenRow(2);
  EXPECT_NE(screen.find("introuvable"), std::string::npos) << screen;
  EXPECT_NE(screen.find("default8x16.psf.gz"), std::string::npos) << screen;
  // Still missing the next time: the failure is not remembered as a blank font.
  EXPECT_EQ(RunProgram([] { Font8x16(); }), 2);
}

TEST_F(MissingFont, GraphicsFontNeedsBothFiles) {
  ScratchDir dir;
  // The text font is there, so the message about the graphics font shows.
  fs::copy_file(kSystemFonts + "/default8x16.psf.gz", dir.File("default8x16.psf.gz"));
  // Only one of the two graphics files is supplied, so the message has to name the other.
  fs::copy_file(kSystemFonts + "/cp865-8x8.psf.gz", dir.File("cp865-8x8.psf.gz"));
  setenv("KX_FONT_DIR", dir.Path().c_str(), 1);
  EXPECT_EQ(RunProgram([] { Font8x8(); }), 2);
  std::string screen = ScreenRow(0) + ScreenRow(1) + ScreenRow(2);
  EXPECT_NE(screen.find("cp850-8x8.psf.gz"), std::string::npos) << screen;
}

TEST_F(MissingFont, FontDirectoryOverride) {
  ScratchDir dir;
  std::vector<std::uint8_t> d = Psf1(16, 256);
  WriteGz(dir.File("default8x16.psf.gz"), d);
  // Set before the first call of Font8x16 in this test, since that call loads the font.
  setenv("KX_FONT_DIR", dir.Path().c_str(), 1);
  // Row 3 of glyph 0x41 is 0x41 ^ 111, that is 0x2E, a value that shows the font came from the
  // scratch folder.
  EXPECT_EQ(Font8x16().glyph[0x41][3], SyntheticRow(0x41, 3));
}

// ---- The text screen picture ----

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    // A visible cursor would paint over part of its cell and disturb the pixel checks; the cursor
    // test turns it on itself.
    M().text.cursor_visible = false;
  }
  void TearDown() override { ResetMachine(); }
  // Pixels are stored row after row, each as 0xRRGGBB. Nothing checks the range, so x and y must
  // lie inside the picture.
  static std::uint32_t At(const RgbImage& img, int x, int y) {
    return img.pixels[static_cast<std::size_t>(y) * img.width + x];
  }
};

TEST_F(Render, PaletteIsTheStandardOne) {
  // Colour 6 is the exception to the pattern: its green is halved to 55, which gives brown instead
  // of dark yellow.
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteColour(i), expected[i]) << "colour " << i;
}

TEST_F(Render, CellShowsItsGlyphInItsColours) {
  struct Case {
    int col, row;
    std::uint8_t ch, attr;
    std::uint32_t fg, bg;
  };
  // The low four bits of the attribute are the text colour, the next three the background and the
  // top bit the blink. 0x1E gives 14 on 1; 0x86 gives 6 on 0 with blink, where a four-bit
  // background would wrongly give 8.
  const Case cases[] = {
      {0, 0, 'A', 0x1E, 0xFFFF55, 0x0000AA},     // yellow on blue, top left
      {79, 24, 0xCD, 0x4F, 0xFFFFFF, 0xAA0000},  // white on red, bottom right
      {40, 12, 0x82, 0x70, 0x000000, 0xAAAAAA},  // black on grey
      {5, 3, 'k', 0x86, 0xAA5500, 0x000000},     // blink bit: not part of the background
  };
  const BitmapFont& font = Font8x16();
  for (const Case& c : cases) M().text.cell[c.row][c.col] = TextCell{c.ch, c.attr};
  RgbImage img = RenderScreen(M(), true);
  // 80 columns of 8 pixels and 25 rows of 16.
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 400);
  for (const Case& c : cases) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        std::uint32_t want = font.Pixel(c.ch, x, y) ? c.fg : c.bg;
        ASSERT_EQ(At(img, c.col * 8 + x, c.row * 16 + y), want)
            << "cell " << c.col << "," << c.row << " pixel " << x << "," << y;
      }
  }
  // A blank default cell is black.
  EXPECT_EQ(At(img, 8 * 10 + 3, 16 * 10 + 5), 0x000000u);
}

TEST_F(Render, BlinkingCellHidesItsGlyphInTheOffPhase) {
  M().text.cell[2][2] = TextCell{0xDB, 0x9C};  // blinking light red block on blue
  M().text.cell[2][3] = TextCell{0xDB, 0x1C};  // the same, steady
  RgbImage on = RenderScreen(M(), true);
  RgbImage off = RenderScreen(M(), false);
  // The pixel lies in the middle of a full block, so it has the text colour whenever the glyph is
  // drawn and the background colour when it is hidden.
  EXPECT_EQ(At(on, 2 * 8 + 4, 2 * 16 + 8), 0xFF5555u);
  EXPECT_EQ(At(off, 2 * 8 + 4, 2 * 16 + 8), 0x0000AAu);
  EXPECT_EQ(At(off, 3 * 8 + 4, 2 * 16 + 8), 0xFF5555u);
}

TEST_F(Render, CursorIsAnUnderlineInTheCellColour) {
  TextScreen& t = M().text;
  t.cell[4][9] = TextCell{' ', 0x1A};  // light green on blue
  // Cursor positions count from 1 and cells from 0, so 10,5 is the cell set above as [4][9].
  t.cur_x = 10;
  t.cur_y = 5;
  t.cursor_visible = true;
  // The cell holds a space, so light green in its left column can come only from the cursor.
  auto cursor_rows = [&](const RgbImage& img) {
    std::set<int> rows;
    for (int y = 0; y < 16; ++y)
      if (At(img, 9 * 8, 4 * 16 + y) == 0x55FF55u) rows.insert(y);
    return rows;
  };
  RgbImage on = RenderScreen(M(), true);
  EXPECT_EQ(cursor_rows(on), (std::set<int>{13, 14}));
  // The last pixel column as well: the underline spans the whole cell.
  EXPECT_EQ(At(on, 9 * 8 + 7, 4 * 16 + 13), 0x55FF55u);
  EXPECT_EQ(At(on, 10 * 8, 4 * 16 + 13), 0x000000u);  // only its own cell
  EXPECT_TRUE(cursor_rows(RenderScreen(M(), false)).empty());
  t.cursor_visible = false;
  EXPECT_TRUE(cursor_rows(RenderScreen(M(), true)).empty());
  // A cursor outside the screen draws nothing and does not crash.
  t.cursor_visible = true;
  // One past the last of the 80 columns.
  t.cur_x = 81;
  RgbImage outside = RenderScreen(M(), true);
  EXPECT_EQ(outside.width, 640);
}

// ---- The graphics screen picture ----

TEST_F(Render, EgaScreenIsStretchedWithoutLosingALine) {
  Framebuffer& fb = M().fb;
  fb.width = 640;
  fb.height = 350;
  fb.colors = 16;
  fb.display_w = 640;
  fb.display_h = 480;
  fb.active = true;
  fb.pixels.assign(640 * 350, 0);
  // Each source line gets its own colour pair in columns 0 and 1, so every
  // output line tells which source line it shows.
  for (int y = 0; y < 350; ++y) {
    fb.at(0, y) = static_cast<std::uint8_t>(y % 16);
    fb.at(1, y) = static_cast<std::uint8_t>((y / 16) % 16);
  }
  fb.at(639, 349) = 15;
  RgbImage img = RenderScreen(M());
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  std::vector<int> shown;
  for (int y = 0; y < 480; ++y) {
    int lo = -1, hi = -1;
    // Looking a colour up backwards works because the 16 palette entries are all different; a
    // blended colour would match none and leave -1.
    for (int i = 0; i < 16; ++i) {
      if (At(img, 0, y) == PaletteColour(i)) lo = i;
      if (At(img, 1, y) == PaletteColour(i)) hi = i;
    }
    ASSERT_GE(lo, 0);
    ASSERT_GE(hi, 0);
    // Source line from its colour pair (line 256 onward wraps the pair; the
    // order of the output settles it).
    int line = hi * 16 + lo;
    while (!shown.empty() && line < shown.back()) line += 256;
    shown.push_back(line);
  }
  EXPECT_EQ(shown.front(), 0);
  EXPECT_EQ(shown.back(), 349);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    // A step of 2 would be a lost source line, and a negative one is ruled out by the decoding
    // above.
    int step = shown[i] - shown[i - 1];
    ASSERT_TRUE(step == 0 || step == 1) << "output line " << i << " jumps from " << shown[i - 1] << " to " << shown[i];
  }
  // Each source line is shown once or twice (480 / 350 is about 1.37).
  std::vector<int> count(350, 0);
  for (int l : shown) ++count[l];
  for (int l = 0; l < 350; ++l) ASSERT_TRUE(count[l] == 1 || count[l] == 2) << "line " << l;
  // The last output line must show the last source line, and the width must not be stretched: the
  // white corner pixel has a black neighbour.
  EXPECT_EQ(At(img, 639, 479), 0xFFFFFFu);
  EXPECT_EQ(At(img, 638, 479), 0x000000u);
}

TEST_F(Render, VgaScreenIsShownPixelForPixel) {
  Framebuffer& fb = M().fb;
  fb.width = 640;
  fb.height = 480;
  fb.colors = 16;
  fb.active = true;
  fb.pixels.resize(640 * 480);
  // The colour changes by 7 from one column to the next and by 3 from one line to the next, so a
  // picture shifted by one pixel or with its axes exchanged does not match.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) fb.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
  RgbImage img = RenderScreen(M());
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(At(img, x, y), PaletteColour(fb.at(x, y))) << x << "," << y;
}

TEST_F(Render, TwoColourModeDrawsWhiteOnBlack) {
  Framebuffer& fb = M().fb;
  fb.width = 640;
  fb.height = 200;
  // With two colours, index 1 means white, not the blue that entry 1 of the palette holds.
  fb.colors = 2;
  fb.display_w = 640;
  fb.display_h = 480;
  fb.active = true;
  fb.pixels.assign(640 * 200, 0);
  fb.at(10, 0) = 1;
  RgbImage img = RenderScreen(M());
  EXPECT_EQ(At(img, 10, 0), 0xFFFFFFu);
  EXPECT_EQ(At(img, 10, 1), 0xFFFFFFu);  // a 200-line screen doubles (and more) its lines
  EXPECT_EQ(At(img, 11, 0), 0x000000u);
}

TEST_F(Render, TextScreenShowsWhenGraphicsIsOff) {
  M().fb.width = 640;
  M().fb.height = 480;
  // White pixels stay in the buffer while graphics is off; drawing them by mistake would give a
  // white corner and 480 lines instead of 400.
  M().fb.pixels.assign(640 * 480, 15);
  M().fb.active = false;
  RgbImage img = RenderScreen(M());
  EXPECT_EQ(img.height, 400);
  EXPECT_EQ(At(img, 0, 0), 0x000000u);
}

TEST_F(Render, ShortPixelBufferIsDrawnBlack) {
  Framebuffer& fb = M().fb;
  fb.width = 640;
  fb.height = 480;
  fb.active = true;
  // Ten pixels where the size calls for 307200. The picture keeps its full size, and even the
  // first pixel, which the buffer does hold as white, comes out black.
  fb.pixels.assign(10, 15);
  RgbImage img = RenderScreen(M());
  ASSERT_EQ(img.width, 640);
  EXPECT_EQ(At(img, 0, 0), 0x000000u);
}

// ---- PNG files ----

TEST(Png, WrittenFileReadsBackExactly) {
  // A few colours (written 4 bits a pixel, an odd width), up to 256 (8 bits
  // a pixel) and more than an index can hold (written as RGB): the same
  // pixels every way.
  RgbImage few;
  few.width = 3;
  few.height = 2;
  few.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
  RgbImage many;
  many.width = 20;
  many.height = 15;
  // The multiplier is odd, so the products stay different after the cut to 24 bits: 300 colours,
  // more than the 256 of a palette.
  for (std::uint32_t i = 0; i < 300; ++i) many.pixels.push_back(i * 0x010203u & 0xFFFFFF);
  RgbImage some;
  some.width = 8;
  some.height = 5;
  // 40 different colours, too many for 4 bits and few enough for 8. The largest product fits in 24
  // bits, so no mask is needed.
  for (std::uint32_t i = 0; i < 40; ++i) some.pixels.push_back(i * 0x050301u);
  for (const RgbImage* img : {&few, &some, &many}) {
    SCOPED_TRACE(img->width);
    // Made inside the loop, so each picture starts with an empty folder and cannot be checked
    // against the file of the one before.
    ScratchDir dir;
    std::string path = dir.File("shot.png");
    ASSERT_TRUE(WritePng(path, *img));

    png_image png;
    // The simplified interface of libpng requires a cleared structure with its version set before
    // the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    EXPECT_EQ(png.width, static_cast<png_uint_32>(img->width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(img->height));
    // Checked before the format is overwritten below, while it still describes the file itself.
    EXPECT_EQ(PNG_IMAGE_SAMPLE_CHANNELS(png.format), 3u) << "RGB colours";
    EXPECT_EQ(PNG_IMAGE_SAMPLE_COMPONENT_SIZE(png.format), 1u) << "8 bits a sample";
    // Asks libpng to expand palette entries to three bytes a pixel, so one comparison serves the
    // three ways of writing.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) << png.message;
    for (std::size_t i = 0; i < img->pixels.size(); ++i) {
      std::uint32_t got = static_cast<std::uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
      EXPECT_EQ(got, img->pixels[i]) << "pixel " << i;
    }
  }
}

TEST(Png, ScreenPictureCanBeSaved) {
  ScratchDir dir;
  ResetMachine();
  M().text.cell[0][0] = TextCell{'K', 0x0F};
  EXPECT_TRUE(WritePng(dir.File("screen.png"), RenderScreen(M())));
  EXPECT_GT(fs::file_size(dir.File("screen.png")), 100u);
  // These tests have no fixture to restore the shared machine, so it is reset by hand.
  ResetMachine();
}

TEST(Png, RefusesWhatCannotBeWritten) {
  ScratchDir dir;
  RgbImage img;
  img.width = 2;
  img.height = 2;
  // A valid picture, so the missing folder is the only reason for the first refusal.
  img.pixels.assign(4, 0);
  EXPECT_FALSE(WritePng(dir.File("no/such/folder/x.png"), img));
  RgbImage empty;
  EXPECT_FALSE(WritePng(dir.File("empty.png"), empty));
  RgbImage inconsistent = img;
  // Three pixels for a size of 2 by 2: the count has to be checked before any row is read.
  inconsistent.pixels.resize(3);
  EXPECT_FALSE(WritePng(dir.File("bad.png"), inconsistent));
  // A device that takes no bytes: refused, and the device left in place.
  if (fs::exists("/dev/full")) {
    // Writes to this device fail for lack of space although it opens normally, so the error may
    // come up only when buffered data is flushed.
    EXPECT_FALSE(WritePng("/dev/full", img));
    EXPECT_TRUE(fs::exists("/dev/full"));
  }
}

}  // namespace
}  // namespace kx
