// The serial text device: a text file bound to a serial port. Output leaves
// the port character by character behind the hardware handshake; input
// never waits (the end-of-file character 26 when nothing has arrived).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frame/types.h"

namespace kx {

class SerialLine;

enum class AuxMode { kClosed, kInput, kOutput };

constexpr std::size_t kAuxBuffer = 128;
constexpr char kAuxEof = 26;
// A handshake that stays unready this long counts as stalled.
constexpr std::uint32_t kAuxStallMs = 5000;
constexpr std::uint32_t kAuxPollMs = 5;  // pause after each failed test

// The device record of one bound text file.
struct AuxFile {
  integer port = 0;               // 0 = COM1 .. 3 = COM4
  byte settings = 0;              // line-settings byte
  AuxMode mode = AuxMode::kClosed;
  std::array<char, kAuxBuffer> buffer{};
  std::size_t position = 0;       // next character to transfer
  std::size_t end = 0;            // characters held (input)
  std::string name;               // empty
  // Asked when the output has waited kAuxStallMs for the line (argument: the
  // port, 1-based): true waits again, false gives the output up. Without a
  // hook the output is given up.
  std::function<bool(int)> on_stall;
  bool given_up = false;          // output dropped since a stall was given up
};

// Line-settings byte: baud x 32 + parity x 8 + (stop - 1) x 4 + (bits - 5).
byte LineSettingsByte(integer baud, integer parity, integer stop, integer bits);
// Binds f, closed, to the port with those settings; touches no port. A port
// outside 0..3 binds to a line with nothing attached.
void ASSIGNAUX(AuxFile& f, integer port, integer baud, integer parity, integer stop, integer bits);
// Opening for output (rewrite) or input (reset): initialises the line. A
// reset keeps the characters received and not read since the binding.
void AuxRewrite(AuxFile& f);
void AuxReset(AuxFile& f);
// Writes text: the buffer leaves the port whenever it is full and at the end
// of the call.
void AuxWrite(AuxFile& f, std::string_view text);
// One character read: from the buffer, refilled from the line without
// waiting; kAuxEof when nothing waits.
char AuxReadChar(AuxFile& f);
// Nothing has arrived: sleeps until the line's next bytes or a key, at most
// ms (on the presenter's clock, virtual in scripted runs).
void AuxIdle(const AuxFile& f, std::uint32_t ms);
// Closing does nothing at the port; a line that makes files finishes them
// and the returned text names them (empty otherwise).
std::string AuxClose(AuxFile& f);
// The line f is bound to.
SerialLine& AuxLine(const AuxFile& f);

}  // namespace kx
