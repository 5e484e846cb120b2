#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"

namespace kx {
namespace {

// Long paths are cut from the left so that a message fits the message bar.
std::string ShortName(const std::string& path) {
  constexpr std::size_t kMax = 60;
  if (path.size() <= kMax) return path;
  return "..." + path.substr(path.size() - (kMax - 3));
}

// Position and width of the number field of a checked pattern; npos when none.
std::size_t FindField(std::string_view p, std::size_t& end, int& width) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') continue;
    if (i + 1 < p.size() && p[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    width = 0;
    if (j < p.size() && p[j] == '0') {
      ++j;
      if (j < p.size() && p[j] >= '1' && p[j] <= '9') width = p[j++] - '0';
    }
    end = j + 1;
    return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool ParsePrinterDestination(std::string_view text, PrinterDestination& dest, std::string& error) {
  PrinterDestination d;
  if (text.substr(0, 4) == "pdf:") {
    d.kind = PrinterDestination::Kind::Pdf;
    d.target = std::string(text.substr(4));
    int fields = 0;
    const std::string& p = d.target;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i] != '%') continue;
      if (i + 1 < p.size() && p[i + 1] == '%') {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '0') {
        ++j;
        if (j < p.size() && p[j] >= '1' && p[j] <= '9') ++j;
      }
      if (j >= p.size() || p[j] != 'd') {
        error = "--lpt1 : dans le modèle de fichier, seuls %d, %0Nd et %% sont admis : " + p;
        return false;
      }
      ++fields;
      i = j;
    }
    if (fields > 1) {
      error = "--lpt1 : le modèle de fichier a plus d'un numéro : " + p;
      return false;
    }
  } else if (text.substr(0, 4) == "raw:") {
    d.kind = PrinterDestination::Kind::Raw;
    d.target = std::string(text.substr(4));
  } else {
    error = "--lpt1 : destination inconnue (pdf:MODELE ou raw:CHEMIN) : " + std::string(text);
    return false;
  }
  if (d.target.empty()) {
    error = "--lpt1 : il manque le nom de fichier après " + std::string(text);
    return false;
  }
  dest = std::move(d);
  return true;
}

std::string ExpandPrinterPattern(std::string_view pattern, int n) {
  std::string out;
  std::size_t end = 0;
  int width = 0;
  std::size_t at = FindField(pattern, end, width);
  std::string number = std::to_string(n);
  if (static_cast<int>(number.size()) < width) number.insert(0, width - number.size(), '0');
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (i == at) {
      out += number;
      i = end - 1;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

void PrinterPort::Fail(std::string message) {
  if (!failed_) error_ = std::move(message);
  failed_ = true;
}

bool PrinterPort::Open(std::string& error) {
  if (open_) return true;
  bytes_.clear();
  failed_ = false;
  error_.clear();
  if (dest_.kind == PrinterDestination::Kind::Raw) {
    path_ = dest_.target;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } else {
    std::size_t end = 0;
    int width = 0;
    bool numbered = FindField(dest_.target, end, width) != std::string_view::npos;
    // The first free number: the file is created exclusively, so two
    // requests never share one.
    for (int n = 1; n <= 99999; ++n) {
      path_ = ExpandPrinterPattern(dest_.target, n);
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
  if (fd_ >= 0) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(Cp437("Imprimante : erreur d'écriture sur " + ShortName(path_)));
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  return true;
}

bool PrinterPort::Close(std::string& where) {
  where.clear();
  if (!open_) return !failed_;
  open_ = false;
  if (dest_.kind == PrinterDestination::Kind::Raw) {
    if (fd_ >= 0 && ::close(fd_) != 0 && !failed_) Fail(Cp437("Imprimante : erreur d'écriture sur " + ShortName(path_)));
    fd_ = -1;
    if (failed_) return false;
    if (!bytes_.empty()) where = Cp437(ShortName(path_));
    return true;
  }
  EscpDocument doc = InterpretEscp(bytes_);
  bool printed = false;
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
  static PrinterPort port;
  return port;
}

}  // namespace kx
