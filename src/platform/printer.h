// The first parallel port (LPT1): a byte stream opened for each print
// request, sent to the destination chosen at start-up:
//   pdf:PATTERN  an emulated 9-pin ESC/P printer that writes one PDF of A4
//                pages per request; a %d or %0Nd in PATTERN takes the first
//                number from 1 whose file does not exist yet;
//   raw:PATH     the bytes unchanged, appended to a file or written to a
//                device such as /dev/usb/lp0.
// Messages are French, CP437, and name the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/escp.h"

namespace kx {

struct PrinterDestination {
  enum class Kind { Pdf, Raw } kind = Kind::Pdf;
  std::string target = "impression-%03d.pdf";
};

// Reads "pdf:PATTERN" or "raw:PATH". A PATTERN may hold one number field
// (%d or %0Nd, N up to 9) and %% for a percent sign, nothing else: it names
// files, it is never used as a format. False with a message (UTF-8) otherwise.
bool ParsePrinterDestination(std::string_view text, PrinterDestination& dest, std::string& error);
// The name a pattern gives for number n.
std::string ExpandPrinterPattern(std::string_view pattern, int n);

// A raw destination that takes nothing this long counts as not ready.
constexpr std::uint32_t kPrinterStallMs = 5000;
constexpr std::uint32_t kPrinterPollMs = 5;  // pause between two tries

class PrinterPort {
 public:
  void SetDestination(PrinterDestination dest) { dest_ = std::move(dest); }
  // Asked when a raw destination has taken nothing (or could not be opened:
  // a FIFO nobody reads) for kPrinterStallMs: true tries again, false gives
  // the request up. Without it the request is given up. Nothing blocks:
  // the destination is opened and written without waiting, the waits pause
  // kPrinterPollMs between tries.
  std::function<bool()> on_stall;
  const PrinterDestination& destination() const { return dest_; }

  // Starts a print request; false with a message when the destination
  // cannot be opened or was given up (nothing is then written anywhere).
  bool Open(std::string& error);
  bool IsOpen() const { return open_; }
  // Sends bytes; false once the destination has failed (error() says why).
  bool Write(std::string_view bytes);
  bool Failed() const { return failed_; }
  // Forgets a failure so that the next write tries the destination again.
  void Retry() {
    failed_ = false;
    error_.clear();
  }
  const std::string& error() const { return error_; }
  // Ends the request. True when it went out: `where` names the file or the
  // device (empty when nothing was printed, and no file is left). False
  // with the message in error().
  bool Close(std::string& where);

  // Every byte sent in the current or the last request.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void Fail(std::string message);
  // The stall rule over one wait: false when the request is given up.
  template <typename Try>
  bool Persist(Try attempt);

  PrinterDestination dest_;
  bool open_ = false;
  bool failed_ = false;
  int fd_ = -1;
  std::string path_;  // file of the request
  std::string error_;
  std::vector<std::uint8_t> bytes_;
};

// The one LPT1 of the program.
PrinterPort& LPT1();

// Writes the pages as a PDF of A4 sheets; false with a message (CP437)
// when the file cannot be written.
bool WriteEscpPdf(const EscpDocument& doc, const std::string& path, std::string& error);

}  // namespace kx
