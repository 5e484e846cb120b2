// The export command on a saved graph: a titration computed by the
// program's sweep (pH on the left, -log(c) on the right) with a measured
// curve superposed, saved to the archive, then written out by
// kemitrax-export as CSV, SVG and PNG; the PNG is compared with the screen
// the program itself shows when it loads the same graph.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/curve_files.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/render.h"
#include "calc/sweep_csv.h"
#include "simulation/program_solver.h"
#include "simulation/systems.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Pixels are three bytes each, in rows from the top with no padding, so the red byte of (x, y) is
// at (y * width + x) * 3; the comparisons below index rgb that way.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Uses libpng's simplified reader: the first call reads the header, the second decodes into
// img.rgb. On a decoding failure it returns false with width and height already set, so img counts
// only after a true result.
bool ReadPng(const fs::path& path, Image& img) {
  png_image png;
  // libpng expects the structure zeroed and its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // The format must be chosen between the two calls: libpng converts the file to it while
  // decoding, and PNG_IMAGE_SIZE depends on it. At 640 x 480 in RGB the buffer is 640 * 480 * 3 =
  // 921600 bytes.
  png.format = PNG_FORMAT_RGB;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.rgb.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, img.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

// A small XML reader: elements properly nested, attributes quoted, only
// the five predefined entities and numeric ones; collects every element
// with its attributes.
struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
};

::testing::AssertionResult ParseXml(const std::string& text, std::vector<Element>& out) {
  // A stack of the names of elements still open; an end tag must match its top, which is what
  // enforces proper nesting.
  std::vector<std::string> open;
  std::size_t i = 0;
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << " at byte " << i << ": " << text.substr(i, 60);
  };
  // Looks at each '&' and the text up to the next ';'. A named reference outside the five, such as
  // &eacute;, is refused, since XML does not define it without a DTD; for a numeric one only the
  // leading '#' is checked.
  auto entities_ok = [](const std::string& s) {
    for (std::size_t p = s.find('&'); p != std::string::npos; p = s.find('&', p + 1)) {
      std::size_t e = s.find(';', p);
      if (e == std::string::npos) return false;
      std::string ent = s.substr(p + 1, e - p - 1);
      if (ent != "amp" && ent != "lt" && ent != "gt" && ent != "quot" && ent != "apos" && ent.rfind('#', 0) != 0)
        return false;
    }
    return true;
  };
  if (text.rfind("<?xml", 0) == 0) i = text.find("?>") + 2;
  bool root_seen = false;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    // Text up to the next '<', or to the end of the input when no tag is left. It is checked
    // before the loop may stop, so stray text after the root is still caught.
    std::string chars = text.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (!entities_ok(chars) || chars.find('>') != std::string::npos) return fail("bad character data");
    if (open.empty() && chars.find_first_not_of(" \n\r\t") != std::string::npos) return fail("text outside the root");
    if (lt == std::string::npos) break;
    i = lt;
    // The tag ends at the first '>', even one inside a quoted value, so such a value fails as
    // unterminated. XML comments have no branch of their own: one holding words fails as an
    // unquoted attribute.
    std::size_t gt = text.find('>', i);
    if (gt == std::string::npos) return fail("unclosed tag");
    std::string tag = text.substr(i + 1, gt - i - 1);
    if (tag.empty()) return fail("empty tag");
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return fail("mismatched end tag");
      open.pop_back();
      i = gt + 1;
      continue;
    }
    if (open.empty() && root_seen) return fail("second root element");
    root_seen = true;
    // The closing slash of an empty element is dropped before the attributes are read, or it would
    // be taken for an attribute without a value. Such an element is recorded but never pushed on
    // the stack.
    const bool empty = tag.back() == '/';
    if (empty) tag.pop_back();
    Element el;
    std::size_t p = 0;
    while (p < tag.size() && !std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
    el.name = tag.substr(0, p);
    while (p < tag.size()) {
      while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
      if (p >= tag.size()) break;
      std::size_t eq = tag.find('=', p);
      if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') return fail("unquoted attribute");
      // The value starts at eq + 2, past the equals sign and the quote. For id="a", eq is 2 and
      // end is 5, so the value is 5 - 2 - 2 = 1 character long.
      std::size_t end = tag.find('"', eq + 2);
      if (end == std::string::npos) return fail("unterminated attribute");
      std::string value = tag.substr(eq + 2, end - eq - 2);
      if (!entities_ok(value) || value.find('<') != std::string::npos) return fail("bad attribute value");
      std::string key = tag.substr(p, eq - p);
      // XML allows an attribute name once per element; without this test the map would silently
      // keep the last value.
      if (el.attrs.count(key)) return fail("repeated attribute " + key);
      el.attrs[key] = value;
      p = end + 1;
    }
    // Elements are appended in the order of their start tags, whatever their depth, so the root is
    // out[0].
    out.push_back(el);
    if (!empty) open.push_back(el.name);
    i = gt + 1;
  }
  // Input without any tag also succeeds and leaves out empty, so a caller that needs a root must
  // check for one.
  if (!open.empty()) return ::testing::AssertionFailure() << "unclosed element " << open.back();
  return ::testing::AssertionSuccess();
}

// Vertices of a path: its M and L commands.
int Vertices(const std::string& d) {
  // Only the capital, absolute commands count: "M0 0L1 1L2 2" gives 3, while lower-case m and l
  // add nothing.
  int n = 0;
  for (char c : d) n += c == 'M' || c == 'L';
  return n;
}

// getline yields no field after a final comma, so one is added by hand: "1,2,," gives four fields,
// the last two empty. The CSV test needs this, because a curve that has ended leaves empty cells
// at the end of a row. Quoted fields are not handled.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, ',')) out.push_back(f);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

// Gives each test its own directory. SaveGraph leaves an archive there and the expected values in
// held_ and ranges_; Command and Export then run the real executables on it, and the test compares
// out_, err_ and the written files with what was held.
class ExportTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The process number and the test name together keep tests running in parallel out of each
    // other's files. The directory is emptied first in case an earlier run left one of the same
    // name.
    dir_ = fs::path(KX_BUILD_DIR) / "tests-export-tmp" /
           (std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // With an error_code the removal does not throw, so the base class is torn down even if a file
    // cannot be deleted.
    fs::remove_all(dir_, ec);
    ProgramTest::TearDown();
  }

  // The graph: the sweep of ethanoic acid by sodium hydroxide with pH and
  // -log(c) of the acid's base form, and 12 measured points on the pH axis;
  // saved to the archive as graph 1. Keeps the values held before saving.
  void SaveGraph() {
    StartUp();
    OpenTestGraph();
    // Drive A: is mapped to the test's directory, so saving to "A:" puts the archive files where
    // Archive() looks for them.
    SetDriveDir('A', dir_.string());
    std::string error;
    ASSERT_TRUE(LoadSystem(testsys::EthanoicAcidNaOH(), error)) << error;
    ASSERT_TRUE(ApplySweepChoice(R"j({"y1": {"quantity": "pH"}, "y2": {"quantity": "-log(c)", "species": ["CH3COO-"]}})j",
                                 1, error))
        << error;
    std::string csv;
    ASSERT_TRUE(SweepCsv(csv, error)) << error;
    // The sweep must have filled curves 1 and 2 exactly, since the measured curve is written into
    // slot 3 by hand.
    ASSERT_EQ(EXNCOURBE, 2);
    const int c = 3;
    // Rows 1 and 2 of the integer arrays describe the curve and its points begin at row 3.
    // YEI[2][c] is the number of points, so point k is at row k + 2.
    XEI[1][c] = 1;
    XEI[2][c] = 10;
    YEI[1][c] = 2;
    YEI[2][c] = 12;
    // A type below 20 belongs to the left axis; the copy into held_ below applies the same limit.
    TYPECOURBE[c] = 2;
    NOMCOURBE[c] = "mesures";
    // Points run from (1.5, 3.6) to (18, 10.2). Each is stored twice: as real values in XE and YE,
    // and as rounded world units in XEI and YEI, measured from the axis minimum with the scale
    // factors of the x and left axes.
    for (int k = 1; k <= 12; ++k) {
      XE[k + 2][c] = 1.5 * k;
      YE[k + 2][c] = 3 + 0.6 * k;
      XEI[k + 2][c] = RoundInt((XE[k + 2][c] - XMIN) * FEX);
      YEI[k + 2][c] = RoundInt((YE[k + 2][c] - YMIN1) * FEY1);
    }
    EXNCOURBE = 3;
    // The program keeps its texts in code page 437, hence the conversion; the CSV test expects the
    // accents back in UTF-8.
    LEGENDE = Cp437("Vo=10 ml  acide éthanoïque 0,1 M / soude 0,1 M");
    // Copies the real values before anything is saved, so the expected numbers do not pass through
    // the archive code under test. Curves are numbered from 1 and held_[0] stays unused.
    for (int k = 1; k <= 3; ++k) {
      held_[k].n = YEI[2][k];
      held_[k].right = TYPECOURBE[k] >= 20;
      for (int j = 3; j <= YEI[2][k] + 2; ++j) held_[k].x.push_back(XE[j][k]), held_[k].y.push_back(YE[j][k]);
    }
    // Index 0 is the span of the x axis, 1 that of the left axis, 2 that of the right.
    ranges_ = {XMAX - XMIN, YMAX1 - YMIN1, YMAX2 - YMIN2};
    Keys("\"o\"");  // creates the archive
    int saved = 0;
    ASSERT_EQ(Run([&] { saved = ECRITARCHIVE("A:", "titrage du lundi") ? 1 : 0; }), 0);
    ASSERT_EQ(saved, 1);
    ASSERT_EQ(ArchiveSize("A:"), 1);
  }

  // Runs a command line; returns its exit code, output in out_, errors in err_.
  int Command(const std::string& args) {
    // Both streams go to files that each call overwrites, so out_ and err_ describe the last
    // command only. Paths are put in single quotes for the shell.
    const std::string cmd = args + " >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    int status = std::system(cmd.c_str());
    out_ = Read(dir_ / "stdout");
    err_ = Read(dir_ / "stderr");
    // A command that did not exit normally gives -1, which differs from every exit code the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Export(const std::string& args) { return Command("'" + std::string(KX_EXPORT) + "' " + args); }
  // Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Archive() const { return "'" + (dir_ / "fm1.sim").string() + "'"; }

  struct Held {
    int n = 0;
    bool right = false;
    std::vector<double> x, y;
  };
  Held held_[4];
  std::vector<double> ranges_;
  fs::path dir_;
  std::string out_, err_;
};

// Compares the exported numbers with the values held before saving, allowing for the precision
// lost when the archive stores points as whole world units.
TEST_F(ExportTest, CsvHoldsTheProgramsValuesWithinTheArchivePrecision) {
  SaveGraph();
  ASSERT_EQ(Export(Archive() + " --graph 1 --csv -"), 0) << err_;
  std::stringstream ss(out_);
  std::string line;
  std::vector<std::string> comments, rows;
  while (std::getline(ss, line)) (line.rfind("# ", 0) == 0 ? comments : rows).push_back(line);
  ASSERT_EQ(comments.size(), 8u);
  EXPECT_NE(comments[0].find("titrage du lundi"), std::string::npos) << comments[0];
  EXPECT_EQ(comments[1], "# Légende : Vo=10 ml  acide éthanoïque 0,1 M / soude 0,1 M");
  // Only the start is compared, because the upper end of the axis comes from the program's own
  // scaling.
  EXPECT_EQ(comments[2].rfind("# Abscisse : v (ml), de 0 à ", 0), 0u) << comments[2];
  EXPECT_EQ(comments[7], "# Courbe 3 : pH, ordonnée de gauche, 12 points, points mesurés");
  // One column pair per curve, named after the label the plot gives it.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "1:v(ml),1:pH,2:v(ml),2:-log(CH3COO-),3:v(ml),3:pH");
  // One header row, then as many rows as the longest curve has points.
  const std::size_t longest = static_cast<std::size_t>(std::max({held_[1].n, held_[2].n, held_[3].n}));
  ASSERT_EQ(rows.size(), longest + 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string> f = Split(rows[r]);
    ASSERT_EQ(f.size(), 6u) << rows[r];
    // Curve c takes columns 2c - 2 and 2c - 1, so curve 3 is in fields 4 and 5. Once a curve has
    // no more points, both its cells must be empty rather than zero or repeated.
    for (int c = 1; c <= 3; ++c) {
      const Held& h = held_[c];
      const std::size_t k = r - 1;
      if (k >= static_cast<std::size_t>(h.n)) {
        EXPECT_TRUE(f[2 * c - 2].empty() && f[2 * c - 1].empty()) << rows[r];
        continue;
      }
      // A world unit is 1/20000 of the axis range; half of it is lost in rounding.
      EXPECT_NEAR(std::stod(f[2 * c - 2]), h.x[k], ranges_[0] / 40000 + 1e-12) << "curve " << c << " row " << r;
      // The tolerance follows the axis the curve is drawn against: for a span of 15 it is 15 /
      // 40000 = 0.000375. The extra 1e-12 absorbs floating-point error.
      EXPECT_NEAR(std::stod(f[2 * c - 1]), h.y[k], ranges_[h.right ? 2 : 1] / 40000 + 1e-12)
          << "curve " << c << " row " << r;
    }
  }
}

TEST_F(ExportTest, SvgIsXmlWithOnePathPerCurveAndAVertexPerPoint) {
  SaveGraph();
  ASSERT_EQ(Export(Archive() + " --graph 1 --svg '" + (dir_ / "g.svg").string() + "'"), 0) << err_;
  const std::string svg = Read(dir_ / "g.svg");
  std::vector<Element> elements;
  ASSERT_TRUE(ParseXml(svg, elements));
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0].name, "svg");
  // Holds pointers into elements, so that vector must not change while the map is in use.
  std::map<std::string, const Element*> curves;
  int texts = 0, titles = 0, labels = 0;
  for (const Element& e : elements) {
    if (e.name == "path" && e.attrs.count("id") && e.attrs.at("id").rfind("courbe-", 0) == 0) curves[e.attrs.at("id")] = &e;
    if (e.name == "text") ++texts;
    if (e.name == "text" && e.attrs.count("class") && e.attrs.at("class") == "titre") ++titles;
    if (e.name == "text" && e.attrs.count("class") && e.attrs.at("class") == "nom") ++labels;
  }
  // Has to stop the test on a wrong count: looking up a missing id below would insert a null
  // pointer and then dereference it.
  ASSERT_EQ(curves.size(), 3u);
  for (int c = 1; c <= 3; ++c) {
    const Element& p = *curves["courbe-" + std::to_string(c)];
    // One vertex per stored point means the drawing neither drops nor merges points.
    EXPECT_EQ(Vertices(p.attrs.at("d")), held_[c].n) << c;
    EXPECT_EQ(p.attrs.at("data-points"), std::to_string(held_[c].n));
  }
  // Line styles: curve 1 solid, curve 2 one on one off; the measured points are crosses.
  EXPECT_EQ(curves["courbe-1"]->attrs.count("stroke-dasharray"), 0u);
  EXPECT_EQ(curves["courbe-2"]->attrs.at("stroke-dasharray"), "2 2");
  EXPECT_EQ(curves["courbe-3"]->attrs.at("marker-mid"), "url(#croix-2)");
  EXPECT_EQ(titles, 3);  // abscissa, left and right ordinates
  EXPECT_EQ(labels, 3);  // a quantity text per curve
  EXPECT_NE(svg.find(">pH</text>"), std::string::npos);
  EXPECT_NE(svg.find(">-log(CH3COO-)</text>"), std::string::npos);
  EXPECT_NE(svg.find("acide éthanoïque"), std::string::npos);
  // The count includes the three titles and three labels, so passing takes at least 15 other
  // texts.
  EXPECT_GT(texts, 20);  // tick labels
}

TEST_F(ExportTest, PngEqualsTheProgramsScreenOfTheLoadedGraphPixelForPixel) {
  SaveGraph();
  // The program, headless, loads graph 1 from drive A: through the file menu.
  std::ofstream(dir_ / "load.txt") << "Right Right Right Enter Enter Enter Enter\n";
  ASSERT_EQ(Command("'" + std::string(KX_PROGRAM) + "' --drive 'A=" + dir_.string() + "' --headless '" +
                    (dir_ / "load.txt").string() + "' --out '" + (dir_ / "screens").string() + "'"),
            0)
      << err_;
  // Directory order is unspecified, so the greatest path is taken; this relies on the screens
  // being named in the order they were shown.
  fs::path last;
  for (const auto& e : fs::directory_iterator(dir_ / "screens"))
    if (e.path().extension() == ".png" && e.path() > last) last = e.path();
  ASSERT_FALSE(last.empty());
  ASSERT_EQ(Export(Archive() + " --graph 1 --png '" + (dir_ / "g.png").string() + "'"), 0) << err_;
  Image screen, exported;
  ASSERT_TRUE(ReadPng(last, screen));
  ASSERT_TRUE(ReadPng(dir_ / "g.png", exported));
  // The sizes are asserted first because the loop below uses one index for both buffers.
  ASSERT_EQ(exported.width, 640);
  ASSERT_EQ(exported.height, 480);
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  std::size_t differ = 0, first = 0;
  // Counts differing bytes and remembers the pixel of the first. Byte 1923 is pixel 641, reported
  // as x = 1, y = 1.
  for (std::size_t i = 0; i < screen.rgb.size(); ++i)
    if (screen.rgb[i] != exported.rgb[i] && differ++ == 0) first = i / 3;
  EXPECT_EQ(differ, 0u) << "first difference at x=" << first % 640 << " y=" << first / 640;
  // Two black images would also be equal, so some of the 307200 pixels must be lit.
  int inked = 0;
  for (std::size_t i = 0; i < screen.rgb.size(); i += 3) inked += screen.rgb[i] + screen.rgb[i + 1] + screen.rgb[i + 2] > 0;
  EXPECT_GT(inked, 5000) << "the screen holds no graph";

  // Each pixel becomes an N x N block.
  ASSERT_EQ(Export(Archive() + " --graph 1 --png '" + (dir_ / "g3.png").string() + "' --scale 3"), 0) << err_;
  Image big;
  ASSERT_TRUE(ReadPng(dir_ / "g3.png", big));
  ASSERT_EQ(big.width, 1920);
  ASSERT_EQ(big.height, 1440);
  bool same = true;
  // The steps 7 and 5 are not multiples of 3, so the samples fall on every position inside the 3 x
  // 3 blocks without visiting all pixels. Sample (x 5, y 7) must match source pixel (1, 2).
  for (int y = 0; y < 1440 && same; y += 7)
    for (int x = 0; x < 1920 && same; x += 5)
      for (int b = 0; b < 3; ++b)
        same = same && big.rgb[(static_cast<std::size_t>(y) * 1920 + x) * 3 + b] ==
                           exported.rgb[(static_cast<std::size_t>(y / 3) * 640 + x / 3) * 3 + b];
  EXPECT_TRUE(same);
}

TEST_F(ExportTest, ListShowsEachGraphWithItsCurvesAndSystem) {
  SaveGraph();
  ASSERT_EQ(Export(Archive() + " --list"), 0) << err_;
  EXPECT_EQ(out_, "1 : titrage du lundi (3 courbes, avec système)\n");
  // The directory alone names the archive too.
  ASSERT_EQ(Export("'" + dir_.string() + "' --list"), 0) << err_;
  EXPECT_EQ(out_, "1 : titrage du lundi (3 courbes, avec système)\n");
  // An empty archive lists nothing and says so.
  fs::resize_file(dir_ / "fm1.sim", 0);
  ASSERT_EQ(Export(Archive() + " --list"), 0) << err_;
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find("archive vide"), std::string::npos) << err_;
}

TEST_F(ExportTest, DamagedArchiveIsRefusedNamingTheFileAndTheRecord) {
  SaveGraph();
  // The three files are read into memory while intact, before any damage function runs, so each
  // case can start from good copies.
  const std::vector<unsigned char> fm1 = [&] {
    std::ifstream in(dir_ / "fm1.sim", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }();
  // One kind of damage, with the file name and the record number that the error message must
  // contain.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* file;
    const char* record;
  };
  auto write = [&](const char* name, const std::vector<unsigned char>& b) {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  // Records are counted from 0. Cutting fm2.sim to 1021 * 2 + 100 = 2142 bytes leaves two full
  // stretches of 1021 bytes and 100 bytes of a third, hence record 2 in the message.
  const std::vector<Case> cases = {
      {"curve records cut short", [&] { fs::resize_file(dir_ / "fm2.sim", 1021 * 2 + 100); }, "fm2.sim",
       "enregistrement 2"},
      {"header with 99 curves",
       [&] {
         // Works on a copy, so fm1 keeps the good bytes for the other cases.
         auto b = fm1;
         b[211] = 99;
         write("fm1.sim", b);
       },
       "fm1.sim", "enregistrement 0"},
      {"system record missing", [&] { fs::resize_file(dir_ / "fm3.sim", 0); }, "fm3.sim", "enregistrement 0"},
  };
  const std::vector<unsigned char> fm2 = [&] {
    std::ifstream in(dir_ / "fm2.sim", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }();
  const std::vector<unsigned char> fm3 = [&] {
    std::ifstream in(dir_ / "fm3.sim", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }();
  // All three files are restored before each damage; otherwise an earlier fault could be the one
  // reported.
  for (const Case& c : cases) {
    write("fm1.sim", fm1);
    write("fm2.sim", fm2);
    write("fm3.sim", fm3);
    c.damage();
    // Listing has to refuse the same damage as exporting, and nothing may reach standard output,
    // not even the part before the bad record.
    for (const char* form : {" --graph 1 --csv -", " --list"}) {
      EXPECT_EQ(Export(Archive() + form), 2) << c.what << form;
      EXPECT_NE(err_.find(c.file), std::string::npos) << c.what << ": " << err_;
      EXPECT_NE(err_.find(c.record), std::string::npos) << c.what << ": " << err_;
      EXPECT_TRUE(out_.empty()) << c.what;
    }
  }
  // A graph the archive does not hold, and no archive at all.
  write("fm1.sim", fm1);
  write("fm2.sim", fm2);
  write("fm3.sim", fm3);
  EXPECT_EQ(Export(Archive() + " --graph 2 --svg -"), 2);
  EXPECT_NE(err_.find("pas de graphe 2 (l'archive en compte 1)"), std::string::npos) << err_;
  fs::remove(dir_ / "fm1.sim");
  EXPECT_EQ(Export(Archive() + " --graph 1 --csv -"), 2);
  EXPECT_NE(err_.find("fm1.sim"), std::string::npos) << err_;
}

TEST_F(ExportTest, CurveFileIsExportedAndADamagedLineIsNamed) {
  std::string asf = "4\r\n1\r\n2\r\n3\r\n4\r\n";
  for (int k = 5; k <= 255; ++k) asf += "0\r\n";
  asf += "2.5\r\n4.75\r\n7\r\n11.5\r\n";
  for (int k = 5; k <= 255; ++k) asf += "0\r\n";
  asf += "10\r\n2\r\nessai\r\n";
  std::ofstream(dir_ / "MESURES.ASF", std::ios::binary) << asf;
  const std::string file = "'" + (dir_ / "MESURES.ASF").string() + "'";
  ASSERT_EQ(Export(file + " --csv -"), 0) << err_;
  // 2.5 on a pH axis of 0..15 comes back to a world unit (15 / 20000).
  EXPECT_NE(out_.find("# Courbe 1 : pH, ordonnée de gauche, 4 points, points mesurés\n1:v(ml),1:pH\n1,2.49975\n"),
            std::string::npos)
      << out_;
  ASSERT_EQ(Export(file + " --svg -"), 0) << err_;
  std::vector<Element> elements;
  EXPECT_TRUE(ParseXml(out_, elements));

  // Without codes: those given, and the values of the right axis quantity.
  std::ofstream(dir_ / "SANS.ASF", std::ios::binary) << asf.substr(0, asf.size() - std::string("10\r\n2\r\nessai\r\n").size());
  ASSERT_EQ(Export("'" + (dir_ / "SANS.ASF").string() + "' --codes 2,8 --csv -"), 0) << err_;
  EXPECT_NE(out_.find("1:pH,1:c.l.pC\n"), std::string::npos) << out_;

  std::string bad = asf;
  bad.replace(bad.find("4.75"), 4, "4,75");
  std::ofstream(dir_ / "ABIME.ASF", std::ios::binary) << bad;
  EXPECT_EQ(Export("'" + (dir_ / "ABIME.ASF").string() + "' --csv -"), 2);
  EXPECT_NE(err_.find("ABIME.ASF : ligne 258 : nombre illisible"), std::string::npos) << err_;
}

// Nothing is saved beforehand, as these command lines must be refused whatever files exist. They
// include two outputs at once, no output at all, --scale without --png, and a PNG sent to standard
// output, although CSV and SVG accept "-".
TEST_F(ExportTest, BadOptionsAreRefusedWithExitCodeTwo) {
  for (const char* args : {"", "--list", " x.sim --graph 1 --csv -", " fm1.sim --graph 0 --csv -",
                           " fm1.sim --graph 1", " fm1.sim --graph 1 --csv a --svg b", " fm1.sim --graph 1 --csv a --scale 2",
                           " fm1.sim --graph 1 --png - ", " X.ASF --list", " X.ASF --png a --scale 9",
                           " X.ASF --csv a --codes 3,2", " fm1.sim --graph 1 --csv a --codes 10,2"}) {
    EXPECT_EQ(Export(args), 2) << args;
    EXPECT_NE(err_.find("kemitrax-export : "), std::string::npos) << args;
  }
  EXPECT_EQ(Export("--help"), 0);
  EXPECT_NE(out_.find("--graph K"), std::string::npos);
}

TEST_F(ExportTest, OutputThatCannotBeWrittenGivesExitCodeOne) {
  SaveGraph();
  // The directory "nowhere" is never created, so the file cannot be opened. Code 1 sets a failed
  // write apart from the 2 given for bad options or damaged input.
  EXPECT_EQ(Export(Archive() + " --graph 1 --svg '" + (dir_ / "nowhere" / "g.svg").string() + "'"), 1);
  EXPECT_NE(err_.find("écriture impossible"), std::string::npos) << err_;
}

TEST_F(ExportTest, CalculatorWritesTheComputedTitrationAsPictures) {
  std::ofstream(dir_ / "system.json") << R"({"beaker": [["CH3COOH", 0.1]], "burette": [["NaOH", 0.1]],
    "V0": 10, "Vmax": 20, "sweep": {"y1": {"quantity": "pH"}}})";
  const std::string calc = "'" + std::string(KX_CALC) + "' '" + (dir_ / "system.json").string() + "'";
  ASSERT_EQ(Command(calc + " --sweep --svg '" + (dir_ / "t.svg").string() + "' --png '" + (dir_ / "t.png").string() +
                    "' --scale 2"),
            0)
      << err_;
  // The CSV still comes out, and the SVG draws the same points.
  std::stringstream ss(out_);
  std::string line;
  // Starts at -1 to leave out the header line, so rows ends as the number of points.
  int rows = -1;
  while (std::getline(ss, line)) ++rows;
  std::vector<Element> elements;
  ASSERT_TRUE(ParseXml(Read(dir_ / "t.svg"), elements));
  // Counts over the whole list instead of using a map, so a second path with the same id would be
  // noticed.
  int paths = 0;
  for (const Element& e : elements)
    if (e.name == "path" && e.attrs.count("id") && e.attrs.at("id") == "courbe-1") {
      ++paths;
      EXPECT_EQ(Vertices(e.attrs.at("d")), rows);
    }
  EXPECT_EQ(paths, 1);
  Image png;
  ASSERT_TRUE(ReadPng(dir_ / "t.png", png));
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, 960);

  // The same titration typed into the program: its screen at the end of the
  // sweep, under the simulation's graph menu, is the calculator's picture.
  StartUp();
  // The typed values 0.1, 0.1 and 20 repeat those of system.json; the pixel comparison holds only
  // while both describe the same titration.
  const std::string keys = "Enter Right" + Pick("CH3COOH") + "\"0.1\" Enter Up Up Right" + Pick("NaOH") +
                           "\"0.1\" Enter Down \"20\" Enter Enter Enter Enter Enter Enter";
  Restart();
  Keys(keys);
  std::vector<std::uint32_t> shown;
  // The screen has to be taken while the program is still running. The hook copies it the first
  // time the scripted keys are used up; the test for an empty vector keeps later waits from
  // replacing it.
  WaitHook hook(presenter(), [&](Machine& m) {
    if (presenter().script_exhausted() && shown.empty()) shown = RenderScreen(m).pixels;
  });
  M().SetPresenter(&hook);
  EXPECT_EQ(Run(MainProgram), 0);
  // The hook is a local object, so the usual presenter is put back before the hook goes out of
  // scope.
  M().SetPresenter(&presenter());
  ASSERT_TRUE(CALCULE) << "no sweep ran";
  // Drawn again without --scale, to get one picture pixel per screen pixel.
  ASSERT_EQ(Command(calc + " --sweep --png '" + (dir_ / "t1.png").string() + "'"), 0) << err_;
  Image one;
  ASSERT_TRUE(ReadPng(dir_ / "t1.png", one));
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(one.width) * one.height);
  std::size_t differ = 0, first = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Packs the three bytes the way the rendered screen holds them: 255, 128, 0 becomes 0xFF8000.
    const std::uint32_t p = static_cast<std::uint32_t>(one.rgb[3 * i] << 16 | one.rgb[3 * i + 1] << 8 | one.rgb[3 * i + 2]);
    if (p != shown[i] && differ++ == 0) first = i;
  }
  EXPECT_EQ(differ, 0u) << "first difference at x=" << first % 640 << " y=" << first / 640;
  // Takes the leftmost pixel of row 240 as background and counts the pixels that differ from it,
  // so a blank screen cannot pass.
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), [&](std::uint32_t p) { return p != shown[640 * 240]; }), 5000)
      << "the screen holds no graph";

  // The picture options are refused without --sweep, and --scale is refused at 0 or when no PNG is
  // asked for.
  EXPECT_EQ(Command(calc + " --png '" + (dir_ / "u.png").string() + "'"), 2);
  EXPECT_NE(err_.find("ne s'emploient qu'avec --sweep"), std::string::npos) << err_;
  EXPECT_EQ(Command(calc + " --sweep --scale 0 --png x.png"), 2);
  EXPECT_EQ(Command(calc + " --sweep --scale 2 --svg x.svg"), 2);
  EXPECT_NE(err_.find("--scale s'emploie avec --png"), std::string::npos) << err_;
}

}  // namespace
}  // namespace kx
