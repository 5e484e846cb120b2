// Serial lines over the host: termios devices, pseudo-terminals, files and
// the emulated plotter. The browser build (KX_WASI) has no terminals: only
// files, the plotter and nothing.
#include "platform/serial.h"

#include <fcntl.h>
#include <unistd.h>
#ifndef KX_WASI
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/host_error.h"
#include "platform/hpgl_plotter.h"
#include "platform/numbered_name.h"

namespace kx {

// Splits the byte from the top: three bits of speed, two of parity, one of stop bits, two of data
// bits. For example 0xE3 (1110 0011) gives index 7, so 9600 baud, parity 0, 1 stop bit and 3 + 5 =
// 8 data bits.
LineSettings DecodeLineSettings(std::uint8_t b) {
  static const int bauds[8] = {0, 150, 300, 600, 1200, 2400, 4800, 9600};
  LineSettings s;
  s.baud = bauds[(b >> 5) & 7];
  s.parity = (b >> 3) & 3;
  s.stop_bits = (b & 4) ? 2 : 1;
  s.data_bits = (b & 3) + 5;
  return s;
}

// An empty queue gives 0, which looks the same as a received zero byte.
std::uint8_t LoopbackLine::Receive() {
  if (input.empty()) return 0;
  std::uint8_t b = input.front();
  input.pop_front();
  return b;
}

namespace {

#ifndef KX_WASI
// --- termios lines (a device or the master side of a pseudo-terminal) ------

speed_t Speed(int baud) {
  // A rate outside the list, such as the 0 baud that DecodeLineSettings gives for speed index 0,
  // becomes 9600.
  switch (baud) {
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    default: return B9600;
  }
}

class TermiosLine final : public SerialLine {
 public:
  TermiosLine(int fd, std::string describe) : fd_(fd), describe_(std::move(describe)) {}
  ~TermiosLine() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void Init(std::uint8_t settings) override {
    LineSettings ls = DecodeLineSettings(settings);
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;  // not a terminal: bytes pass as they are
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[ls.data_bits - 5];
    if (ls.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (ls.parity == 3) t.c_cflag |= PARENB;
    if (ls.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, Speed(ls.baud));
    cfsetospeed(&t, Speed(ls.baud));
    // The kernel holds the output while CTS is down, where the line can;
    // a driver that refuses the flag gets the settings without it.
    termios with_rtscts = t;
    with_rtscts.c_cflag |= CRTSCTS;
    if (tcsetattr(fd_, TCSANOW, &with_rtscts) != 0) tcsetattr(fd_, TCSANOW, &t);
  }

  // The transmitter is ready when every byte sent so far has left: the
  // kernel queues thousands of bytes, so room in its queue (POLLOUT) would
  // let them go while the device says busy. A pseudo-terminal reports no
  // queue (TIOCOUTQ is 0): its peer's buffers fill first.
  bool TransmitterReady() override {
    if (!pending_.empty()) {
      ssize_t n = ::write(fd_, pending_.data(), pending_.size());
      if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
      if (!pending_.empty()) return false;
    }
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    return (p.revents & POLLOUT) && !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
  }

  void SetDtrRts(bool on) override {
    if (!modem_lines_) return;
    int bits = TIOCM_DTR | TIOCM_RTS;
    // One failed call marks the line as having no modem signals for good, and CtsDsr then answers
    // ready without asking again.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) modem_lines_ = false;
  }

  bool CtsDsr() override {
    if (!modem_lines_) return true;  // no modem lines (a pseudo-terminal): the handshake is always ready
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
      modem_lines_ = false;
      return true;
    }
    return (bits & TIOCM_CTS) && (bits & TIOCM_DSR);
  }

  // While older bytes wait, a new one joins the queue behind them instead of being written, since
  // a direct write could overtake them.
  void Send(std::uint8_t byte) override {
    if (!pending_.empty() || ::write(fd_, &byte, 1) != 1) pending_ += static_cast<char>(byte);
  }

  // Reads one byte ahead into next_ and keeps it until Receive takes it, so repeated calls lose
  // nothing. A read that fails or returns no byte leaves have_ false.
  bool DataReady() override {
    if (have_) return true;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return false;
    have_ = ::read(fd_, &next_, 1) == 1;
    return have_;
  }

  std::uint8_t Receive() override {
    if (!DataReady()) return 0;
    have_ = false;
    return next_;
  }

  bool Paced() const override { return true; }
  std::string Describe() const override { return describe_; }
  int WaitHandle() const override { return fd_; }

 private:
  int fd_;
  std::string describe_;
  std::string pending_;  // bytes the line did not take yet
  bool modem_lines_ = true;
  bool have_ = false;
  std::uint8_t next_ = 0;
};

std::unique_ptr<SerialLine> OpenTty(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "impossible d'ouvrir " + path + " : " + HostErrorText(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    ::close(fd);
    error = path + " n'est pas une ligne série";
    return nullptr;
  }
  return std::make_unique<TermiosLine>(fd, "tty:" + path);
}

std::unique_ptr<SerialLine> OpenPty(std::string& error) {
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
    error = "impossible de créer un pseudo-terminal : " + HostErrorText(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  const char* name = ::ptsname(fd);
  std::string slave = name ? name : "?";
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return std::make_unique<TermiosLine>(fd, "pty:" + slave);
}
#else
std::unique_ptr<SerialLine> OpenTty(const std::string& path, std::string& error) {
  error = "pas de ligne série " + path + " dans le navigateur (plotter:MODELE, file:CHEMIN ou none)";
  return nullptr;
}

std::unique_ptr<SerialLine> OpenPty(std::string& error) {
  error = "pas de pseudo-terminal dans le navigateur (plotter:MODELE, file:CHEMIN ou none)";
  return nullptr;
}
#endif

// --- file line ----------------------------------------------------------------

class FileLine final : public SerialLine {
 public:
  explicit FileLine(std::string path) : path_(std::move(path)) {}
  ~FileLine() override {
    if (out_ >= 0) ::close(out_);
  }
  void Init(std::uint8_t) override {}
  bool TransmitterReady() override { return true; }
  void SetDtrRts(bool) override {}
  bool CtsDsr() override { return true; }
  void Send(std::uint8_t byte) override {
    ++sent_;
    if (error_ != 0) return;  // the output is lost already: said at the end
    if (out_ < 0) out_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (out_ < 0 || ::write(out_, &byte, 1) != 1) {
      error_ = errno != 0 ? errno : EIO;
      return;
    }
    ++written_;
  }
  bool DataReady() override {
    if (!loaded_) {
      std::ifstream in(path_, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      input_ = ss.str();
      loaded_ = true;
    }
    return pos_ < input_.size();
  }
  std::uint8_t Receive() override {
    return DataReady() ? static_cast<std::uint8_t>(input_[pos_++]) : 0;
  }
  // Output that did not reach the file is reported once, when the device
  // closes; the file is closed so that the next output opens it again.
  std::string Finish() override {
    if (out_ >= 0 && ::close(out_) != 0 && error_ == 0) error_ = errno;
    out_ = -1;
    const int error = error_;
    const std::size_t written = written_;
    const bool sent = sent_ > 0;
    error_ = 0;
    sent_ = written_ = 0;
    lost_ = sent && error != 0;
    if (!lost_) return {};
    return std::string(written == 0 ? "Tracé non enregistré : impossible d'écrire " : "Tracé incomplet : erreur d'écriture sur ") +
           path_ + " (" + HostErrorText(error) + ")";
  }
  bool Lost() const override { return lost_; }
  std::string Describe() const override { return "file:" + path_; }

 private:
  std::string path_;
  int out_ = -1;
  int error_ = 0;          // errno of the first failed write since the last Finish
  std::size_t sent_ = 0;   // bytes sent since the last Finish
  std::size_t written_ = 0;
  bool lost_ = false;
  bool loaded_ = false;
  std::string input_;
  std::size_t pos_ = 0;
};

// A file destination must be usable when the port is set up, so that a
// plot is not lost without a word: an existing file that can be read (a
// tablet's recording) or written, or a new one in a folder that takes it.
bool CheckFileDestination(const std::string& path, std::string& error) {
  auto refuse = [&](int err) {
    error = "impossible d'écrire " + path + " : " + HostErrorText(err);
    return false;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (::access(path.c_str(), R_OK) != 0 && ::access(path.c_str(), W_OK) != 0) return refuse(errno);
    return true;
  }
  if (errno != ENOENT) return refuse(errno);
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(dir.c_str(), &st) != 0) return refuse(errno);
  if (!S_ISDIR(st.st_mode)) return refuse(ENOTDIR);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return refuse(errno);
  return true;
}

// --- the emulated plotter -------------------------------------------------------

// The pattern of the plot files (see numbered_name.h); without a number,
// "-%03d" is appended.
bool ParsePattern(std::string_view pattern, NumberedName& name, std::string& error) {
  if (!ParseNumberedName(pattern, name)) {
    error = "modèle de nom de tracé invalide : " + std::string(pattern) + " (un seul %d, par exemple trace-%03d)";
    return false;
  }
  // For example "plan" becomes the prefix "plan-" with a zero-padded number of three digits, so
  // the first plot is plan-001.
  if (!name.numbered) {
    name.prefix += "-";
    name.numbered = true;
    name.width = 3;
    name.zero = true;
  }
  return true;
}

class PlotterLine final : public SerialLine {
 public:
  PlotterLine(std::string pattern, NumberedName name) : pattern_(std::move(pattern)), name_(std::move(name)) {}

  void Init(std::uint8_t) override {}
  bool TransmitterReady() override { return true; }
  void SetDtrRts(bool) override {}
  bool CtsDsr() override { return true; }
  void Send(std::uint8_t byte) override { received_ += static_cast<char>(byte); }
  bool DataReady() override { return false; }
  std::uint8_t Receive() override { return 0; }
  std::string Describe() const override { return "plotter:" + pattern_; }

  std::string Finish() override {
    lost_ = false;
    if (received_.empty()) return {};
    std::string stream;
    stream.swap(received_);
    std::string base;
    for (int n = 1; n < 1000000; ++n) {
      std::string candidate = name_.Name(n);
      struct stat st {};
      if (::stat((candidate + ".plt").c_str(), &st) != 0 && ::stat((candidate + ".svg").c_str(), &st) != 0) {
        base = candidate;
        break;
      }
    }
    lost_ = true;
    if (base.empty()) return "Tracé non enregistré : plus de numéro libre pour " + pattern_;
    if (!Write(base + ".plt", stream)) return "Tracé non enregistré : impossible d'écrire " + base + ".plt";
    if (!Write(base + ".svg", HpglToSvg(stream).svg))
      return "Tracé non enregistré : impossible d'écrire " + base + ".svg";
    lost_ = false;
    return "Tracé enregistré : " + base + ".plt et " + base + ".svg";
  }
  bool Lost() const override { return lost_; }

 private:
  static bool Write(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Flushing before the test brings out write errors that buffering would otherwise hide until
    // the stream closes.
    return static_cast<bool>(out.flush());
  }

  std::string pattern_;
  NumberedName name_;
  std::string received_;
  bool lost_ = false;
};

// A null slot means the port has not been used or was reset; SerialPort fills it on demand.
std::array<std::unique_ptr<SerialLine>, kSerialPorts>& Ports() {
  static std::array<std::unique_ptr<SerialLine>, kSerialPorts> ports;
  return ports;
}

NoLine& Nothing() {
  static NoLine none;
  return none;
}

}  // namespace

std::unique_ptr<SerialLine> MakeSerialLine(std::string_view destination, std::string& error) {
  std::string d(destination);
  if (d == "none") return std::make_unique<NoLine>();
  if (d == "pty") return OpenPty(error);
  if (d.rfind("tty:", 0) == 0 && d.size() > 4) return OpenTty(d.substr(4), error);
  if (d.rfind("file:", 0) == 0 && d.size() > 5) {
    if (!CheckFileDestination(d.substr(5), error)) return nullptr;
    return std::make_unique<FileLine>(d.substr(5));
  }
  if (d.rfind("plotter:", 0) == 0 && d.size() > 8) {
    std::string pattern = d.substr(8);
    NumberedName name;
    if (!ParsePattern(pattern, name, error)) return nullptr;
    return std::make_unique<PlotterLine>(pattern, std::move(name));
  }
  error = "destination inconnue : " + d + " (tty:PERIPHERIQUE, pty, file:CHEMIN, plotter:MODELE ou none)";
  return nullptr;
}

// Never fails: a port out of range gets the shared idle line, an unset port 1 the plotter, and
// other unset ports a NoLine of their own. The reference holds only until the port is attached
// anew or reset.
SerialLine& SerialPort(int port) {
  if (port < 1 || port > kSerialPorts) return Nothing();
  auto& slot = Ports()[static_cast<std::size_t>(port - 1)];
  if (!slot) {
    std::string error;
    if (port == 1) slot = MakeSerialLine("plotter:trace-%03d", error);
    if (!slot) slot = std::make_unique<NoLine>();
  }
  return *slot;
}

// The port's earlier line is destroyed here. Passing null empties the slot, so the next SerialPort
// call creates the default line again.
void AttachSerialPort(int port, std::unique_ptr<SerialLine> line) {
  if (port < 1 || port > kSerialPorts) return;
  Ports()[static_cast<std::size_t>(port - 1)] = std::move(line);
}

void ResetSerialPorts() {
  for (auto& p : Ports()) p.reset();
}

}  // namespace kx
