// Serial ports COM1..COM4: the operations a UART and the BIOS serial
// services gave the program, over whatever each port is attached to (a real
// line, a pseudo-terminal, a file, the emulated plotter, nothing, or an
// in-memory loopback for tests). No operation blocks: waiting is up to the
// caller (the serial text device), which polls and pauses.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace kx {

constexpr int kSerialPorts = 4;

// The line-settings byte: baud code in bits 7..5, parity code in 4..3,
// two stop bits in bit 2, data bits - 5 in bits 1..0.
struct LineSettings {
  int baud = 0;        // 0 for the unused code 0
  int parity = 0;      // 0 none, 1 odd, 3 even (2 has no meaning: treated as none)
  int stop_bits = 1;   // 1 or 2
  int data_bits = 8;   // 5..8
};
LineSettings DecodeLineSettings(std::uint8_t settings);

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Initialise the port with a line-settings byte (every open of the device).
  virtual void Init(std::uint8_t settings) = 0;
  virtual bool TransmitterReady() = 0;
  virtual void SetDtrRts(bool on) = 0;
  virtual bool CtsDsr() = 0;  // both clear-to-send and data-set-ready
  virtual void Send(std::uint8_t byte) = 0;
  virtual bool DataReady() = 0;
  virtual std::uint8_t Receive() = 0;  // only after DataReady
  // The device was closed. A line that makes files out of what it received
  // finishes them here and returns their names; others return "".
  virtual std::string Finish() { return {}; }
  // The last Finish lost output that was sent (its text says why).
  virtual bool Lost() const { return false; }
  // True for a line with a real device at the other end, which needs time to
  // draw a label before the next command arrives.
  virtual bool Paced() const { return false; }
  // How the port is attached, for messages ("tty:/dev/ttyS0", "plotter:...").
  virtual std::string Describe() const = 0;
  // A host file descriptor that becomes readable when bytes arrive, so that
  // a wait for input can sleep on it; -1 when the line has none.
  virtual int WaitHandle() const { return -1; }
};

// Nothing attached: the transmitter never gets ready, no data ever comes.
class NoLine final : public SerialLine {
 public:
  void Init(std::uint8_t) override {}
  bool TransmitterReady() override { return false; }
  void SetDtrRts(bool) override {}
  bool CtsDsr() override { return false; }
  void Send(std::uint8_t) override {}
  bool DataReady() override { return false; }
  std::uint8_t Receive() override { return 0; }
  std::string Describe() const override { return "none"; }
};

// In-memory line for tests: records what is sent, delivers queued input,
// and lets a test hold the transmitter or the handshake unready.
class LoopbackLine final : public SerialLine {
 public:
  void Init(std::uint8_t settings) override {
    settings_ = settings;
    ++inits_;
  }
  bool TransmitterReady() override { return tx_ready; }
  void SetDtrRts(bool on) override { dtr_rts_ = on; }
  bool CtsDsr() override { return cts_dsr; }
  void Send(std::uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
  bool DataReady() override { return !input.empty(); }
  std::uint8_t Receive() override;
  std::string Describe() const override { return "loopback"; }

  std::uint8_t settings() const { return settings_; }
  int inits() const { return inits_; }
  bool dtr_rts() const { return dtr_rts_; }

  std::string sent;
  std::deque<std::uint8_t> input;
  bool tx_ready = true;
  bool cts_dsr = true;

 private:
  std::uint8_t settings_ = 0;
  int inits_ = 0;
  bool dtr_rts_ = false;
};

// Makes a line from a destination text:
//   tty:DEVICE      a real serial line through termios
//   pty             a new pseudo-terminal, its name printed on standard error
//   file:PATH       output appended to PATH, input read from PATH in order;
//                   refused when PATH cannot be written
//   plotter:PATTERN the emulated HPGL plotter, one PATTERN.plt/.svg per plot;
//                   PATTERN holds one %d conversion (%03d, %d ...) for the
//                   plot number, or gets "-%03d" appended
//   none            nothing attached
// Returns null with a French message in error for a bad destination.
std::unique_ptr<SerialLine> MakeSerialLine(std::string_view destination, std::string& error);

// The line attached to port 1..4. By default COM1 has the emulated plotter
// (plotter:trace-%03d) and the others have nothing; the line of an unknown
// port is a NoLine.
SerialLine& SerialPort(int port);
// Attaches a line to port 1..4 (tests, and the --comN options).
void AttachSerialPort(int port, std::unique_ptr<SerialLine> line);
// Back to the default attachments.
void ResetSerialPorts();

}  // namespace kx
