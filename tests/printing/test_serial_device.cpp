// The serial text device over an in-memory line: the settings byte, the
// buffer rules, input that never waits and the bounded handshake waits.
#include <gtest/gtest.h>

#include <string>

#include "platform/serial.h"
#include "platform/system.h"
#include "printing/serial_device.h"
#include "support/program_test.h"

namespace kx {
namespace {

class SerialDeviceTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    auto line = std::make_unique<LoopbackLine>();
    loop = line.get();
    AttachSerialPort(2, std::move(line));
  }
  void TearDown() override {
    ResetSerialPorts();
    ProgramTest::TearDown();
  }
  LoopbackLine* loop = nullptr;  // COM2
};

TEST(LineSettings, ByteFromTheArgumentsAndBack) {
  struct Case {
    int baud, parity, stop, bits;
    int byte;
    int rate;
  } cases[] = {
      {7, 0, 1, 8, 0xE3, 9600},  // no parity, one stop bit, 8 data bits
      {4, 3, 2, 7, 0x9E, 1200},  // even parity, two stop bits, 7 data bits
      {1, 1, 1, 5, 0x28, 150},   // odd parity, 5 data bits
      {5, 0, 2, 6, 0xA5, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    byte b = LineSettingsByte(c.baud, c.parity, c.stop, c.bits);
    EXPECT_EQ(b, c.byte);
    LineSettings s = DecodeLineSettings(b);
    EXPECT_EQ(s.baud, c.rate);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stop_bits, c.stop);
    EXPECT_EQ(s.data_bits, c.bits);
  }
}

TEST_F(SerialDeviceTest, AssignTouchesNoPortAndOpenInitialisesIt) {
  AuxFile f;
  ASSIGNAUX(f, 1, 4, 3, 2, 7);
  EXPECT_EQ(f.settings, 0x9E);
  EXPECT_EQ(f.mode, AuxMode::kClosed);
  EXPECT_TRUE(f.name.empty());
  EXPECT_EQ(loop->inits(), 0);
  AuxRewrite(f);
  EXPECT_EQ(loop->inits(), 1);
  EXPECT_EQ(loop->settings(), 0x9E);
  EXPECT_EQ(f.mode, AuxMode::kOutput);
}

TEST_F(SerialDeviceTest, OutputBufferRules) {
  // Each write leaves the port whole before it returns, whatever its length
  // against the 128-character buffer; writes to a file not open for output
  // send nothing.
  AuxFile f;
  ASSIGNAUX(f, 1, 7, 0, 1, 8);
  AuxWrite(f, "IN;");
  EXPECT_EQ(loop->sent, "");
  AuxRewrite(f);
  std::string all;
  for (int len : {20, 127, 128, 129, 300, 0, 1}) {
    std::string text;
    for (int i = 0; i < len; ++i) text += static_cast<char>('A' + (i + len) % 26);
    AuxWrite(f, text);
    all += text;
    EXPECT_EQ(loop->sent, all) << len;
    EXPECT_EQ(f.position, 0u);
  }
  EXPECT_TRUE(loop->dtr_rts());
  EXPECT_EQ(AuxClose(f), "");
  EXPECT_EQ(f.mode, AuxMode::kClosed);
}

TEST_F(SerialDeviceTest, InputNeverWaits) {
  AuxFile f;
  ASSIGNAUX(f, 1, 7, 0, 1, 8);
  AuxReset(f);
  std::uint64_t t0 = ClockMs();
  EXPECT_EQ(AuxReadChar(f), kAuxEof);
  EXPECT_EQ(ClockMs(), t0);
  // A record that arrived whole comes back in order, 128 characters a refill.
  std::string record = "A+01234+05678\r";
  std::string many(200, 'x');
  for (char c : record + many) loop->input.push_back(static_cast<std::uint8_t>(c));
  std::string got;
  for (std::size_t i = 0; i < record.size(); ++i) got += AuxReadChar(f);
  EXPECT_EQ(got, record);
  EXPECT_EQ(f.end, 128u);
  for (std::size_t i = record.size(); i < 128; ++i) AuxReadChar(f);
  std::size_t left = 200 - (128 - record.size());
  EXPECT_EQ(loop->input.size(), left);
  EXPECT_EQ(AuxReadChar(f), 'x');  // the refill takes the rest
  EXPECT_EQ(f.end, left);
  EXPECT_TRUE(loop->input.empty());
  while (f.position < f.end) AuxReadChar(f);
  EXPECT_EQ(AuxReadChar(f), kAuxEof);
  EXPECT_EQ(ClockMs(), t0);
}

TEST_F(SerialDeviceTest, StalledHandshakeIsBounded) {
  // The transmitter, then CTS/DSR, held unready: the output asks after
  // 5 s, and gives up when told to, sending nothing more.
  for (bool tx : {false, true}) {
    SCOPED_TRACE(tx);
    loop->tx_ready = tx;
    loop->cts_dsr = !tx;
    loop->sent.clear();
    AuxFile f;
    ASSIGNAUX(f, 1, 7, 0, 1, 8);
    int asked = 0;
    f.on_stall = [&](int port) {
      EXPECT_EQ(port, 2);
      return ++asked < 2;  // wait once more, then give up
    };
    AuxRewrite(f);
    std::uint64_t t0 = ClockMs();
    AuxWrite(f, "PA 0,0;");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(f.given_up);
    EXPECT_GE(ClockMs() - t0, 2 * kAuxStallMs);
    EXPECT_LT(ClockMs() - t0, 2 * kAuxStallMs + 100);
    AuxWrite(f, "PU;");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(loop->sent, "");
  }
}

TEST_F(SerialDeviceTest, LineThatBecomesReadyGoesOn) {
  loop->tx_ready = false;
  AuxFile f;
  ASSIGNAUX(f, 1, 7, 0, 1, 8);
  f.on_stall = [&](int) {
    loop->tx_ready = true;
    return true;
  };
  AuxRewrite(f);
  AuxWrite(f, "SP 1;");
  EXPECT_FALSE(f.given_up);
  EXPECT_EQ(loop->sent, "SP 1;");
}

TEST_F(SerialDeviceTest, PortWithoutLineGivesUpWithoutHook) {
  for (int port : {2, 7, -1}) {  // COM3 has nothing; 7 and -1 are no port
    AuxFile f;
    ASSIGNAUX(f, port, 7, 0, 1, 8);
    AuxRewrite(f);
    AuxWrite(f, "IN;");
    EXPECT_TRUE(f.given_up) << port;
    AuxReset(f);
    EXPECT_EQ(AuxReadChar(f), kAuxEof);
  }
}

}  // namespace
}  // namespace kx
