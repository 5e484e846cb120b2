// The serial text device over the serial service of the platform.
#include "printing/serial_device.h"

#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/system.h"

namespace kx {
namespace {

// Waits for ready() under the stall rule: false when the output is given up.
template <typename Ready>
bool WaitFor(AuxFile& f, Ready ready) {
  for (;;) {
    std::uint64_t start = ClockMs();
    while (!ready()) {
      if (ClockMs() - start >= kAuxStallMs) break;
      Delay(kAuxPollMs);
    }
    if (ready()) return true;
    if (!f.on_stall || !f.on_stall(f.port + 1)) return false;
  }
}

void Output(AuxFile& f) {
  SerialLine& line = AuxLine(f);
  for (std::size_t i = 0; i < f.position && !f.given_up; ++i) {
    if (!WaitFor(f, [&] { return line.TransmitterReady(); })) {
      f.given_up = true;
      break;
    }
    line.SetDtrRts(true);
    if (!WaitFor(f, [&] { return line.CtsDsr(); })) {
      f.given_up = true;
      break;
    }
    line.Send(static_cast<std::uint8_t>(f.buffer[i]));
  }
  f.position = 0;
}

void Input(AuxFile& f) {
  SerialLine& line = AuxLine(f);
  std::size_t count = 0;
  while (count < kAuxBuffer && line.DataReady()) f.buffer[count++] = static_cast<char>(line.Receive());
  f.position = 0;
  f.end = count;
}

void Open(AuxFile& f, AuxMode mode) {
  SerialLine& line = AuxLine(f);
  line.Init(f.settings);
  line.SetDtrRts(false);  // OUT2 only, as the open leaves the modem control register
  // Reopening for input keeps what arrived and was not read yet: a line of
  // today queues every byte (the UART of old held one), so a tablet's next
  // records may already sit in the buffer when a reading closes.
  if (mode != AuxMode::kInput) {
    f.position = 0;
    f.end = 0;
  }
  f.mode = mode;
  f.given_up = false;
}

}  // namespace

byte LineSettingsByte(integer baud, integer parity, integer stop, integer bits) {
  return static_cast<byte>((baud * 32 + parity * 8 + (stop - 1) * 4 + (bits - 5)) & 0xFF);
}

void ASSIGNAUX(AuxFile& f, integer port, integer baud, integer parity, integer stop, integer bits) {
  f.port = port;
  f.settings = LineSettingsByte(baud, parity, stop, bits);
  f.mode = AuxMode::kClosed;
  f.position = 0;
  f.end = 0;
  f.name.clear();
  f.given_up = false;
}

SerialLine& AuxLine(const AuxFile& f) { return SerialPort(f.port + 1); }

void AuxRewrite(AuxFile& f) { Open(f, AuxMode::kOutput); }
void AuxReset(AuxFile& f) { Open(f, AuxMode::kInput); }

void AuxWrite(AuxFile& f, std::string_view text) {
  if (f.mode != AuxMode::kOutput) return;
  for (char c : text) {
    f.buffer[f.position++] = c;
    if (f.position == kAuxBuffer) Output(f);
  }
  Output(f);
}

char AuxReadChar(AuxFile& f) {
  if (f.mode != AuxMode::kInput) return kAuxEof;
  if (f.position >= f.end) Input(f);
  if (f.position >= f.end) return kAuxEof;
  return f.buffer[f.position++];
}

void AuxIdle(const AuxFile& f, std::uint32_t ms) {
  Machine& m = M();
  m.presenter().WaitForInput(m, AuxLine(f).WaitHandle(), ms);
}

std::string AuxClose(AuxFile& f) {
  if (f.mode == AuxMode::kClosed) return {};
  f.mode = AuxMode::kClosed;
  return AuxLine(f).Finish();
}

}  // namespace kx
