#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#ifndef KX_WASI
#include <csignal>
#endif

#include "platform/cp437.h"
#include "platform/host_error.h"
#include "platform/numbered_name.h"
#include "platform/system.h"

namespace kx {
namespace {

// Long paths are cut from the left so that a message fits the message bar.
std::string ShortName(const std::string& path) {
  // Counted in bytes, dots included: a 70-byte path becomes "..." and its last 57 bytes.
  constexpr std::size_t kMax = 60;
  if (path.size() <= kMax) return path;
  return "..." + path.substr(path.size() - (kMax - 3));
}

}  // namespace

bool ParsePrinterDestination(std::string_view text, PrinterDestination& dest, std::string& error) {
  PrinterDestination d;
  if (text.substr(0, 4) == "pdf:") {
    d.kind = PrinterDestination::Kind::Pdf;
    d.target = std::string(text.substr(4));
    NumberedName name;
    if (!ParseNumberedName(d.target, name)) {
      error = "--lpt1 : dans le modèle de fichier, un seul numéro %d ou %0Nd, et %% pour un signe % : " + d.target;
      return false;
    }
  } else if (text.substr(0, 4) == "raw:") {
    d.kind = PrinterDestination::Kind::Raw;
    d.target = std::string(text.substr(4));
  } else {
    error = "--lpt1 : destination inconnue (pdf:MODELE ou raw:CHEMIN) : " + std::string(text);
    return false;
  }
  // An empty PDF pattern parses without error, so this test is what refuses it.
  if (d.target.empty()) {
    error = "--lpt1 : il manque le nom de fichier après " + std::string(text);
    return false;
  }
  dest = std::move(d);
  return true;
}

std::string ExpandPrinterPattern(std::string_view pattern, int n) {
  NumberedName name;
  // A pattern that does not parse is returned as it stands.
  return ParseNumberedName(pattern, name) ? name.Name(n) : std::string(pattern);
}

// Keeps the first message, so a later error cannot hide the original cause.
void PrinterPort::Fail(std::string message) {
  if (!failed_) error_ = std::move(message);
  failed_ = true;
}

// attempt() is true when done, false when the destination took nothing yet;
// it is tried again every kPrinterPollMs, and kPrinterStallMs without
// success asks on_stall.
template <typename Try>
bool PrinterPort::Persist(Try attempt) {
  for (;;) {
    const std::uint64_t start = ClockMs();
    while (ClockMs() - start < kPrinterStallMs) {
      if (attempt()) return true;
      Delay(kPrinterPollMs);
    }
    if (attempt()) return true;
    if (!on_stall || !on_stall()) return false;
  }
}

bool PrinterPort::Open(std::string& error) {
  if (open_) return true;
  bytes_.clear();
  failed_ = false;
  error_.clear();
  if (dest_.kind == PrinterDestination::Kind::Raw) {
    path_ = dest_.target;
#ifndef KX_WASI
    // A reader that goes away must fail the write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Without waiting: a FIFO nobody reads refuses (ENXIO) instead of
    // blocking, and is tried again as a printer that is not ready.
    int err = 0;
    const bool opened = Persist([&] {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
      err = fd_ < 0 ? errno : 0;
      return fd_ >= 0 || err != ENXIO;
    });
    if (!opened) {
      error = Cp437("Impression abandonnée : l'imprimante ne répond pas (" + ShortName(path_) + ")");
      return false;
    }
    if (fd_ < 0) {
      error = Cp437("Imprimante : impossible d'ouvrir " + ShortName(path_) + " (" + HostErrorText(err) + ")");
      return false;
    }
  } else {
    NumberedName name;
    ParseNumberedName(dest_.target, name);
    const bool numbered = name.numbered;
    // The first free number: the file is created exclusively, so two
    // requests never share one.
    for (int n = 1; n <= 99999; ++n) {
      path_ = name.Name(n);
      int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (numbered ? O_EXCL : O_TRUNC);
      fd_ = ::open(path_.c_str(), flags, 0666);
      if (fd_ >= 0 || !numbered || errno != EEXIST) break;
    }
    if (fd_ >= 0) {
      // cairo writes the file when the request ends.
      ::close(fd_);
      fd_ = -1;
      open_ = true;
      return true;
    }
  }
  if (fd_ < 0) {
    error = Cp437("Imprimante : impossible d'ouvrir " + ShortName(path_));
    return false;
  }
  open_ = true;
  return true;
}

bool PrinterPort::Write(std::string_view bytes) {
  if (!open_ || failed_) return false;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  if (fd_ >= 0 && !bytes.empty()) {
    std::size_t done = 0;
    int err = 0;
    // A busy printer (EAGAIN) is waited for under the stall rule.
    auto some = [&] {
      for (;;) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
          if (done == bytes.size()) return true;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        err = n < 0 ? errno : EIO;
        return true;
      }
    };
    if (!Persist(some)) {
      Fail(Cp437("Impression abandonnée : l'imprimante ne répond pas (" + ShortName(path_) + ")"));
      return false;
    }
    if (err != 0) {
      Fail(Cp437("Imprimante : erreur d'écriture sur " + ShortName(path_) + " (" + HostErrorText(err) + ")"));
      return false;
    }
  }
  return true;
}

bool PrinterPort::Close(std::string& where) {
  where.clear();
  if (!open_) return !failed_;
  // Cleared before the work below, so the request is over even when Close returns false.
  open_ = false;
  if (dest_.kind == PrinterDestination::Kind::Raw) {
    // Some devices report a write error only at close, so its result counts too, unless a failure
    // is already recorded.
    if (fd_ >= 0 && ::close(fd_) != 0 && !failed_) Fail(Cp437("Imprimante : erreur d'écriture sur " + ShortName(path_)));
    fd_ = -1;
    if (failed_) return false;
    if (!bytes_.empty()) where = Cp437(ShortName(path_));
    return true;
  }
  EscpDocument doc = InterpretEscp(bytes_);
  bool printed = false;
  // A page counts as printed once it holds text or an image; blank pages alone yield no document.
  for (const EscpPage& p : doc.pages) printed = printed || !p.text.empty() || !p.images.empty();
  if (failed_ || !printed) {
    // Nothing on paper: no empty document is left behind.
    ::unlink(path_.c_str());
    return !failed_;
  }
  std::string error;
  if (!WriteEscpPdf(doc, path_, error)) {
    ::unlink(path_.c_str());
    Fail(error);
    return false;
  }
  where = Cp437(ShortName(path_));
  return true;
}

PrinterPort& LPT1() {
  // Built on the first call and shared by all callers.
  static PrinterPort port;
  return port;
}

}  // namespace kx
