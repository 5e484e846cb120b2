// The lines behind the ports: the emulated plotter and its files, the file
// line, destinations, and a real termios line over a socat pty pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/hpgl_plotter.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "printing/serial_device.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with its contents when the object goes out of scope. The
// path is empty if the directory could not be made.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kx-serial-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside tmpl itself, so tmpl holds the real name only once the
    // call has returned, which the conditional guarantees.
    path = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, since an exception
    // leaving a destructor would end the test program.
    fs::remove_all(path, ec);
  }
};

// Reads in binary so that control bytes compare exactly. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SerialLines, Destinations) {
  struct Case {
    const char* dest;
    bool ok;
    const char* describe;
    const char* error = nullptr;  // the message of a refusal, when it matters
  } cases[] = {
      {"none", true, "none"},
      {"file:/tmp/x", true, "file:/tmp/x"},
      {"file:/dev/null", true, "file:/dev/null"},
      {"file:/nonexistent/x", false, "", "impossible d'écrire /nonexistent/x : fichier ou dossier introuvable"},
      {"file:/tmp", false, "", "impossible d'écrire /tmp : c'est un dossier"},
      {"file:/dev/null/x", false, "", "impossible d'écrire /dev/null/x : un élément du chemin n'est pas un dossier"},
      {"plotter:trace-%03d", true, "plotter:trace-%03d"},
      {"plotter:p%%%d.x", true, "plotter:p%%%d.x"},
      {"plotter:plain", true, "plotter:plain"},
      {"plotter:a%s", false, ""},
      {"plotter:%d%d", false, ""},
      {"plotter:%n", false, ""},
      {"plotter:%123d", false, ""},
      {"plotter:50%", false, ""},
      {"plotter:", false, ""},
      {"tty:/nonexistent/tty", false, "", "impossible d'ouvrir /nonexistent/tty : fichier ou dossier introuvable"},
      {"tty:/dev/null", false, "", "/dev/null n'est pas une ligne série"},
      {"serial", false, ""},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a refusal cannot pass on a message left by an earlier case.
    std::string error;
    auto line = MakeSerialLine(c.dest, error);
    EXPECT_EQ(line != nullptr, c.ok) << c.dest << " " << error;
    if (line) {
      EXPECT_EQ(line->Describe(), c.describe);
    } else {
      EXPECT_FALSE(error.empty()) << c.dest;
      if (c.error) {
        EXPECT_EQ(error, c.error);
      }
    }
  }
}

// A file that stops taking the output: the loss is said when the device
// closes, once, and a close with nothing sent says nothing.
TEST(SerialLines, FileLineReportsALostOutput) {
  // On Linux /dev/full opens normally and fails writes with "no space left", so the line is
  // created and the loss only shows once bytes are sent.
  std::string error;
  auto line = MakeSerialLine("file:/dev/full", error);
  ASSERT_TRUE(line) << error;
  for (char c : std::string("IN;SP 1;")) line->Send(static_cast<std::uint8_t>(c));
  EXPECT_EQ(line->Finish(), "Tracé non enregistré : impossible d'écrire /dev/full (plus de place sur le disque)");
  // Lost() answers for the latest Finish(): still true after the one that reported the loss, false
  // after a second one with nothing sent in between.
  EXPECT_TRUE(line->Lost());
  EXPECT_EQ(line->Finish(), "");
  EXPECT_FALSE(line->Lost());
  TempDir dir;
  auto good = MakeSerialLine("file:" + (dir.path / "trace.plt").string(), error);
  ASSERT_TRUE(good) << error;
  good->Send('I');
  EXPECT_EQ(good->Finish(), "");
  EXPECT_FALSE(good->Lost());
  EXPECT_EQ(ReadFile(dir.path / "trace.plt"), "I");
}

TEST(SerialLines, PlotterWritesNumberedFiles) {
  TempDir dir;
  std::string error;
  auto line = MakeSerialLine("plotter:" + (dir.path / "t-%03d").string(), error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->Finish(), "");  // nothing received: no file
  // Only the .svg of number 2 exists, without its .plt, and that is enough for the number to count
  // as taken.
  std::ofstream(dir.path / "t-002.svg") << "kept";  // a number in use is skipped
  const std::string plot = "IN;SC -3000,22000,-3000,21000;SP 1;PU 0,0;PD;PA 0,20000 20000,20000;PU;LBpH\x03";
  // The same line object serves both plots: Finish() ends one and the next Send() begins another.
  // The first round takes number 1, the second passes over 2 and takes 3.
  for (int n = 0; n < 2; ++n) {
    for (char c : plot) line->Send(static_cast<std::uint8_t>(c));
    std::string done = line->Finish();
    EXPECT_NE(done.find("Tracé enregistré"), std::string::npos) << done;
  }
  EXPECT_EQ(ReadFile(dir.path / "t-001.plt"), plot);
  EXPECT_EQ(ReadFile(dir.path / "t-003.plt"), plot);
  EXPECT_EQ(ReadFile(dir.path / "t-002.svg"), "kept");
  EXPECT_FALSE(fs::exists(dir.path / "t-002.plt"));
  std::string svg = ReadFile(dir.path / "t-003.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
  EXPECT_NE(svg.find(">pH</text>"), std::string::npos);
}

TEST(SerialLines, PlotterInUnwritableFolderSaysSo) {
  std::string error;
  auto line = MakeSerialLine("plotter:/nonexistent-dir/t-%d", error);
  // Unlike a file: destination in a missing folder, the plotter line is created without complaint;
  // the failure is only told by Finish(), once something was received.
  ASSERT_TRUE(line);
  line->Send('I');
  EXPECT_NE(line->Finish().find("non enregistré"), std::string::npos);
}

TEST(SerialLines, FileLineAppendsAndReplays) {
  TempDir dir;
  fs::path p = dir.path / "tablette.txt";
  // The record is 14 characters with its carriage return, then ESC and 0x03, hence 16. Binary mode
  // on both sides keeps these bytes as they are.
  std::ofstream(p, std::ios::binary) << std::string("A+00001+00002\r\x1b\x03", 16);
  std::string error;
  auto line = MakeSerialLine("file:" + p.string(), error);
  ASSERT_TRUE(line);
  std::string got;
  while (line->DataReady()) got += static_cast<char>(line->Receive());
  EXPECT_EQ(got, std::string("A+00001+00002\r\x1b\x03", 16));
  line->Send('Z');
  // The line is still open here and Finish() was not called, so a sent byte must reach the file
  // without waiting for the close. It lands after the 16 bytes already there, making 17.
  EXPECT_EQ(ReadFile(p), std::string("A+00001+00002\r\x1b\x03Z", 17));
}

TEST(HpglToSvg, DrawsTheCommandsItKnows) {
  std::string hpgl =
      "IN;LT;VS 10;SC -3000,22000,-3000,21000;SP 1;PU 0,0;PD;PA 0,20000 20000,20000,20000,0 0,0;PU;"
      "SI .1,.15;PA  1000.00,0;XT;TL0,1;PA 0,  1000.00;YT;PA -1000,1000;LB1\x03"
      "SP 2;LT;LT6,6;SM;VS 5;PU;PA  21000.00,1000;PD;PA  23000.00,1000;PU;PA 21000,1300;LB pH\x03"
      "PA 100,100;PD;PA 200,200;PD;PU;SP 3;LT1,.8;SM+;PU;PA 300,300;PD;SM;PU;LB a<b&c\x03"
      "SP 0;LBhidden\x03ZZ 1;";
  HpglDrawing d = HpglToSvg(hpgl);
  EXPECT_EQ(d.ignored, 1);  // ZZ
  // The four LB commands are 1, pH, a<b&c and hidden: a label under pen 0 is counted although its
  // text stays out of the drawing.
  EXPECT_EQ(d.labels, 4);
  // The repeated PD before the curve's PU does not start another stroke, and the PD at 300,300
  // adds none because the pen never moves while down.
  EXPECT_EQ(d.strokes, 3);  // frame, sample line, curve
  EXPECT_NE(d.svg.find("stroke=\"#d00000\""), std::string::npos);  // pen 2
  EXPECT_NE(d.svg.find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(d.svg.find(">+</text>"), std::string::npos);  // symbol mode
  EXPECT_NE(d.svg.find("> a&lt;b&amp;c</text>"), std::string::npos);
  EXPECT_EQ(d.svg.find("hidden"), std::string::npos);  // pen 0 draws nothing
  int ticks = 0;
  // The opening bracket in the pattern keeps <polyline elements out of the count, and searching
  // again from i + 1 moves past the match just found.
  for (std::size_t i = d.svg.find("<line "); i != std::string::npos; i = d.svg.find("<line ", i + 1)) ++ticks;
  EXPECT_EQ(ticks, 2);  // XT and YT
}

// A connected pair of pseudo-terminals made by socat, with links in dir.
class SocatPair {
 public:
  // Starts socat as a child process and waits for both links to appear. It returns even when they
  // never do, so a test must check ready() before using the names.
  explicit SocatPair(const fs::path& dir) : a_(dir / "ttyA"), b_(dir / "ttyB") {
    pid_ = ::fork();
    // In the child, execlp returns only on failure, for instance when socat is not installed.
    // _exit then leaves without running the exit handlers and stream flushes inherited from the
    // test program.
    if (pid_ == 0) {
      // raw and echo=0 stop the terminals from translating control bytes or sending back what they
      // receive, which would spoil the byte comparisons.
      std::string pa = "pty,raw,echo=0,link=" + a_.string(), pb = "pty,raw,echo=0,link=" + b_.string();
      ::execlp("socat", "socat", pa.c_str(), pb.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // At most 500 waits of 10 ms, so about 5 s before giving up.
    for (int i = 0; i < 500 && !(fs::exists(a_) && fs::exists(b_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SocatPair() {
    // The guard matters: after a failed fork pid_ is -1, and kill(-1) would signal all the
    // processes the user may signal. waitpid then collects the child so that no zombie remains.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return pid_ > 0 && fs::exists(a_) && fs::exists(b_); }
  std::string a() const { return a_.string(); }
  std::string b() const { return b_.string(); }

 private:
  fs::path a_, b_;
  pid_t pid_ = -1;
};

class TermiosLineTest : public ProgramTest {
 protected:
  // Runs after the test body, so a line handed to a port outlives the local SocatPair and TempDir,
  // and is dropped here before the base class cleans up.
  void TearDown() override {
    ResetSerialPorts();
    ProgramTest::TearDown();
  }
};

TEST_F(TermiosLineTest, RoundTripOverSocatPair) {
  TempDir dir;
  // Declared after dir so that it is destroyed first: socat stops before the folder holding its
  // links is removed.
  SocatPair pair(dir.path);
  ASSERT_TRUE(pair.ready()) << "socat";
  std::string error;
  auto a = MakeSerialLine("tty:" + pair.a(), error);
  ASSERT_TRUE(a) << error;
  auto b = MakeSerialLine("tty:" + pair.b(), error);
  ASSERT_TRUE(b) << error;
  EXPECT_TRUE(a->Paced());
  // b stays owned by the test and is read directly, without a port or an AuxFile. That is why it
  // needs its own Init, with the byte that the arguments 7, 0, 1, 8 give on the sending side.
  SerialLine& in = *b;
  AttachSerialPort(1, std::move(a));
  in.Init(0xE3);

  std::string bytes;
  // All 256 byte values, among them NUL, carriage return and the XON/XOFF codes, which a terminal
  // not in raw mode could swallow or change. With the 7 bytes added below, 263 are sent, more than
  // two 128-character buffers.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "LBpH\x03\x1b.";
  AuxFile f;
  // ASSIGNAUX counts ports from 0 and AttachSerialPort from 1, so 0 here is the port attached as
  // 1.
  ASSIGNAUX(f, 0, 7, 0, 1, 8);
  AuxRewrite(f);
  AuxWrite(f, bytes);
  EXPECT_FALSE(f.given_up);
  AuxClose(f);

  std::string got;
  // Bytes cross socat with some delay, so an empty line is not yet the end: up to 300 rounds of 10
  // ms, about 3 s.
  for (int i = 0; i < 300 && got.size() < bytes.size(); ++i) {
    while (in.DataReady()) got += static_cast<char>(in.Receive());
    if (got.size() < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, bytes);
}

// The line's speed comes from the settings byte, with the kernel's hardware
// flow control asked for: output waits for CTS where the line has one. (A
// pseudo-terminal keeps 8 bits without parity whatever it is asked.)
TEST_F(TermiosLineTest, SpeedAndHardwareFlowControl) {
  TempDir dir;
  SocatPair pair(dir.path);
  ASSERT_TRUE(pair.ready()) << "socat";
  std::string error;
  auto a = MakeSerialLine("tty:" + pair.a(), error);
  ASSERT_TRUE(a) << error;
  // The top three bits of the settings byte select the speed: 0xE3 starts with 111 (7, 9600 baud),
  // 0x9E with 100 (4, 1200), 0x4A with 010 (2, 300) and 0x23 with 001 (1, 150).
  const std::pair<std::uint8_t, speed_t> cases[] = {{0xE3, B9600}, {0x9E, B1200}, {0x4A, B300}, {0x23, B150}};
  // Terminal settings belong to the device, not to the descriptor, so this second one sees what
  // Init set through the line. O_NOCTTY keeps it from becoming the controlling terminal.
  const int fd = ::open(pair.a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  for (const auto& [settings, speed] : cases) {
    a->Init(settings);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed) << int(settings);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u) << int(settings);
  }
  ::close(fd);
}

TEST_F(TermiosLineTest, PeerThatNeverReadsStallsBoundedly) {
  TempDir dir;
  SocatPair pair(dir.path);
  ASSERT_TRUE(pair.ready()) << "socat";
  std::string error;
  auto a = MakeSerialLine("tty:" + pair.a(), error);
  ASSERT_TRUE(a) << error;
  auto b = MakeSerialLine("tty:" + pair.b(), error);  // held open, never read
  ASSERT_TRUE(b) << error;
  AttachSerialPort(1, std::move(a));
  AuxFile f;
  ASSIGNAUX(f, 0, 7, 0, 1, 8);
  int asked = 0;
  f.on_stall = [&](int port) {
    EXPECT_EQ(port, 1);
    ++asked;
    // Refusing at the first question gives up at once, hence exactly one call in the check below.
    return false;
  };
  AuxRewrite(f);
  const std::string chunk(4096, 'P');
  std::uint64_t t0 = ClockMs();
  int chunks = 0;
  // Kernel buffers and socat absorb some chunks before the line stalls, so the number that goes
  // out is not fixed. The cap of 2048 chunks of 4096 bytes, 8 MiB, ends the test if no stall ever
  // comes.
  for (; chunks < 2048 && !f.given_up; ++chunks) AuxWrite(f, chunk);
  EXPECT_TRUE(f.given_up) << chunks << " chunks went out";
  EXPECT_EQ(asked, 1);
  EXPECT_GE(ClockMs() - t0, kAuxStallMs);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST_F(TermiosLineTest, PseudoTerminalPort) {
  std::string error;
  auto master = MakeSerialLine("pty", error);
  ASSERT_TRUE(master) << error;
  std::string name = master->Describe();
  ASSERT_EQ(name.rfind("pty:/dev/", 0), 0u) << name;
  // Drops the 4 characters of "pty:" to leave the device path: "pty:/dev/pts/3" would give
  // "tty:/dev/pts/3".
  auto slave = MakeSerialLine("tty:" + name.substr(4), error);
  ASSERT_TRUE(slave) << error;
  slave->Init(0xE3);
  AttachSerialPort(4, std::move(master));
  AuxFile f;
  ASSIGNAUX(f, 3, 7, 0, 1, 8);
  AuxRewrite(f);
  // The explicit length, 7 characters and 4 control bytes, is needed because the text holds a NUL;
  // without it the string would stop after 9.
  const std::string bytes("PA 0,0;\x1b\x03\x00\xff", 11);
  AuxWrite(f, bytes);
  std::string got;
  for (int i = 0; i < 200 && got.size() < bytes.size(); ++i) {
    while (slave->DataReady()) got += static_cast<char>(slave->Receive());
    if (got.size() < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got, bytes);
  // And back: a tablet record read through the device.
  for (char c : std::string("A+00012-00034\r")) slave->Send(static_cast<std::uint8_t>(c));
  // The same AuxFile is closed and reopened with AuxReset to turn from output to input; its port
  // and settings remain from ASSIGNAUX.
  AuxClose(f);
  AuxReset(f);
  std::string record;
  for (int i = 0; i < 200 && record.size() < 14; ++i) {
    char c = AuxReadChar(f);
    // kAuxEof only means that nothing has arrived yet, since reading never waits, so the loop
    // sleeps and asks again until it has the 14 characters of the record or 200 tries are spent.
    if (c == kAuxEof) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    else record += c;
  }
  EXPECT_EQ(record, "A+00012-00034\r");
}

}  // namespace
}  // namespace kx
