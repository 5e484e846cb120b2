// The headless presenter: the script language and the recorded screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/headless/headless_presenter.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "support/program_test.h"

namespace kx {
namespace {

// The comment runs to the end of its line, so its quoted x yields no item and six remain. The two
// UTF-8 bytes of é become the single CP437 code 82 hex, and Up and ShiftF1 become a 0 followed by
// a scan code.
TEST(Script, TokensBecomeKeysWaitsAndPictures) {
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(ParseScript("\"é1\" Enter # comment \"x\"\nUp wait:250 png ShiftF1", items, error)) << error;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].keys, (std::vector<std::uint8_t>{0x82, '1'}));
  EXPECT_EQ(items[1].keys, (std::vector<std::uint8_t>{13}));
  EXPECT_EQ(items[2].keys, (std::vector<std::uint8_t>{0, 72}));
  EXPECT_EQ(items[3].kind, ScriptItem::Kind::Wait);
  EXPECT_EQ(items[3].wait_ms, 250u);
  EXPECT_EQ(items[4].kind, ScriptItem::Kind::Png);
  EXPECT_EQ(items[5].keys, (std::vector<std::uint8_t>{0, 84}));
}

// An unknown word, an unclosed string and a wait without a number each make ParseScript return
// false.
TEST(Script, BadTokensAreRefusedWithTheLine) {
  std::vector<ScriptItem> items;
  std::string error;
  EXPECT_FALSE(ParseScript("Enter\nFoo", items, error));
  EXPECT_NE(error.find("ligne 2"), std::string::npos);
  EXPECT_FALSE(ParseScript("\"open", items, error));
  EXPECT_FALSE(ParseScript("wait:abc", items, error));
}

class HeadlessTest : public ProgramTest {};

TEST_F(HeadlessTest, ClockIsVirtualAndKeysOfAStringArriveAtOnce) {
  Keys("wait:1500 \"ab\"");
  Run([] {
    Delay(20);
    EXPECT_EQ(ClockMs(), 20u);
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    // The wait counts from the moment ReadKey blocks: 20 + 1500 = 1520, with no real time spent.
    EXPECT_EQ(ClockMs(), 1520u);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'b');
  });
  // Both letters were queued together, so the second ReadKey found b ready and did not count as a
  // wait.
  EXPECT_EQ(presenter().key_waits(), 1);
}

TEST_F(HeadlessTest, ScreensAreWrittenAtEachWaitAndAtTheEnd) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("kx-headless-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(ParseScript("\"x\"", items, error));
  HeadlessPresenter p(items, dir.string());
  M().SetPresenter(&p);
  int code = RunProgram([] {
    TextColor(14);
    TextBackground(1);
    Write(Cp437("Été"));
    ReadKey();
    GotoXY(1, 2);
    Write("fin");
  });
  EXPECT_EQ(code, 0);
  // One screen comes from the wait in ReadKey and one from the end of the program, so only the
  // second holds "fin".
  EXPECT_EQ(p.screens_written(), 2);
  std::ifstream in(dir / "screen-002.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string dump = ss.str();
  // The row keeps its trailing blanks: 3 letters and 77 spaces make the 80 columns.
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "Été" + std::string(77, ' '));
  EXPECT_NE(dump.find("\nfin"), std::string::npos);
  // Attributes follow a blank line after the 25 rows: yellow on blue is 1E.
  auto attrs = dump.find("\n\n");
  // Stops here when the blank line is not found, since npos + 2 would wrap round to 1 and compare
  // unrelated text.
  ASSERT_NE(attrs, std::string::npos);
  EXPECT_EQ(dump.substr(attrs + 2, 6), "1E1E1E");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx
