/*
 * Resolves DOS-style names to host paths, then reads, writes, lists and replaces files there. DOS
 * names go through HostPath, which consults the drive table in the machine state, so SetDriveDir
 * has to run before names that rely on it. TypedFile holds one descriptor and its own byte
 * position; its transfers use positioned calls that ignore the descriptor's offset. The replace
 * functions write a temporary file beside the target and hand it to Finish, which syncs and
 * renames it. WriteAll and SyncFd ask Faulty first, so a test can make them fail.
 */
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/machine.h"

#ifndef O_CLOEXEC
// Zero leaves the open flags unchanged on systems that lack this one.
#define O_CLOEXEC 0
#endif

namespace kx {
namespace {

// Keeps empty parts, which HostPath relies on: "/a/b" gives "", "a", "b", and "a/" gives "a", "".
std::vector<std::string> SplitPath(const std::string& p) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.empty() ? "." : p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Name in dir equal to name without regard to case, or name itself.
std::string MatchCase(const std::string& dir, const std::string& name) {
  std::string d = dir.empty() ? "." : dir;
  struct stat st {};
  std::string exact = (dir.empty() ? "" : dir) + name;
  // An exact match wins, so when names differing only in case coexist, the one typed is used;
  // otherwise the first match in directory order is taken.
  if (stat(exact.c_str(), &st) == 0) return name;
  DIR* dp = opendir(d.c_str());
  if (!dp) return name;
  std::string found = name;
  while (dirent* e = readdir(dp)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(dp);
  return found;
}

}  // namespace

std::string ProgramDir() {
  const std::string& p = M().program_path;
  auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool SetDriveDir(char letter, std::string dir) {
  int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (i < 0 || i >= 26) return false;
  // HostPath appends the rest of a name directly, so the final slash is needed. An empty dir stays
  // empty and means the current directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  M().drive_dirs[static_cast<std::size_t>(i)] = std::move(dir);
  return true;
}

bool DriveExists(char letter) {
  int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (i < 0 || i >= 26) return false;
  return IsDir(M().drive_dirs[static_cast<std::size_t>(i)]);
}

// With drive A at "/mnt/a/", "a:\sub\x.dat" becomes "/mnt/a/sub/x.dat", and then each component
// takes the case found on disk.
std::string HostPath(std::string_view dos_name) {
  std::string p(dos_name);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    // A drive is a directory: "A:\X" and "A:X" both name X inside it.
    std::size_t i = static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(p[0])) - 'A');
    std::size_t rest = 2;
    while (rest < p.size() && p[rest] == '/') ++rest;
    p = M().drive_dirs[i] + p.substr(rest);
    // A bare "A:" on a drive with an empty directory would otherwise leave nothing, which the
    // split below would take for the root.
    if (p.empty()) p = ".";
  }
  auto parts = SplitPath(p);
  std::string out;
  std::size_t first = 0;
  if (!parts.empty() && parts[0].empty()) {  // absolute
    out = "/";
    first = 1;
  }
  for (std::size_t i = first; i < parts.size(); ++i) {
    const std::string& comp = parts[i];
    // Skips doubled slashes and the empty part after a final one. "DIR/" keeps its slash, since
    // DIR is then not the last part.
    if (comp.empty()) continue;
    bool last = i + 1 == parts.size();
    // The search runs in out, the prefix already matched, so a wrongly cased parent does not hide
    // its children.
    std::string matched = (comp == "." || comp == "..") ? comp : MatchCase(out, comp);
    out += matched;
    if (!last) out += "/";
  }
  return out;
}

bool FileExists(std::string_view dos_name) {
  struct stat st {};
  std::string p = HostPath(dos_name);
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(std::string_view dos_name) { return IsDir(HostPath(dos_name)); }

long long FileTime(std::string_view dos_name) {
  struct stat st {};
  return stat(HostPath(dos_name).c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
}

std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern) {
  // The empty name is tested here because HostPath would turn it into "/".
  std::string d = dir.empty() ? std::string() : HostPath(dir);
  if (!d.empty() && d.back() != '/') d += '/';
  std::vector<std::string> names;
  DIR* dp = opendir(d.empty() ? "." : d.c_str());
  if (!dp) return names;
  std::string pat(pattern);
  while (dirent* e = readdir(dp)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (fnmatch(pat.c_str(), n.c_str(), FNM_CASEFOLD) == 0 && !IsDir(d + n)) names.push_back(n);
  }
  closedir(dp);
  // readdir promises no order. The sort is by byte value, so upper case comes before lower case.
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the test seam fails this step on path.
bool Faulty(const std::string& path) {
  const auto& fault = M().write_fault;
  if (fault && fault(path)) {
    // Sets errno as a full disk would, so callers reporting errno see the same cause.
    errno = ENOSPC;
    return true;
  }
  return false;
}

// Loops because pwrite may take only part: of 100 bytes, if 60 are taken, the next pass writes 40
// at offset + 60. After a failure, the parts already written stay in the file.
bool WriteAll(int fd, const std::string& path, long long offset, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (Faulty(path)) return false;
    const ssize_t n = pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= static_cast<std::size_t>(n), offset += n;
  }
  return true;
}

bool SyncFd(int fd, const std::string& path) { return !Faulty(path) && fsync(fd) == 0; }

TypedFile::~TypedFile() { Close(); }

bool TypedFile::Open(std::string_view dos_name, std::size_t record_size, Mode mode) {
  Close();
  // Size divides by the record size, so zero is refused.
  if (record_size == 0) return false;
  path_ = HostPath(dos_name);
  const int flags = mode == Mode::Read ? O_RDONLY : mode == Mode::ReadWrite ? O_RDWR : O_RDWR | O_CREAT | O_TRUNC;
  fd_ = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
  // A directory can be opened read-only, so it is turned away here.
  if (fd_ >= 0 && IsDir(path_)) Close();
  record_size_ = record_size;
  pos_ = 0;
  return fd_ >= 0;
}

long long TypedFile::Bytes() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

long TypedFile::Size() const {
  const long long b = Bytes();
  // Whole records only: 130 bytes in records of 64 give 2.
  return b < 0 ? -1 : static_cast<long>(b / static_cast<long long>(record_size_));
}

bool TypedFile::Seek(long record) {
  // A record equal to Size() is allowed, so that Write can append. If Size() fails with -1, every
  // record is refused.
  if (fd_ < 0 || record < 0 || record > Size()) return false;
  pos_ = static_cast<long long>(record) * static_cast<long long>(record_size_);
  return true;
}

bool TypedFile::ReadAt(long long offset, void* data, std::size_t size) {
  if (fd_ < 0) return false;
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early; the buffer may then be partly filled.
    if (n <= 0) return false;
    p += n, size -= static_cast<std::size_t>(n), offset += n;
  }
  return true;
}

bool TypedFile::WriteAt(long long offset, const void* data, std::size_t size) {
  return fd_ >= 0 && WriteAll(fd_, path_, offset, data, size);
}

bool TypedFile::Read(void* record) {
  // The position moves only after a full record, so a failed read can be retried at the same
  // place.
  if (!ReadAt(pos_, record, record_size_)) return false;
  pos_ += static_cast<long long>(record_size_);
  return true;
}

bool TypedFile::Write(const void* record) {
  if (!WriteAt(pos_, record, record_size_)) return false;
  pos_ += static_cast<long long>(record_size_);
  return true;
}

bool TypedFile::Eof() const {
  const long long b = Bytes();
  // A file that is closed or cannot be measured counts as ended, which stops a reading loop.
  return b < 0 || pos_ >= b;
}

bool TypedFile::Sync() { return fd_ >= 0 && SyncFd(fd_, path_); }

bool TypedFile::Truncate(long long bytes) {
  // Cutting back needs no room on the disk: the fault seam does not fail it.
  return fd_ >= 0 && bytes >= 0 && ftruncate(fd_, static_cast<off_t>(bytes)) == 0 && fsync(fd_) == 0;
}

bool TypedFile::Close() {
  bool ok = true;
  if (fd_ >= 0) ok = ::close(fd_) == 0;
  // Forgotten even when close fails, so a second Close, such as the destructor's, does not close a
  // reused descriptor number.
  fd_ = -1;
  return ok;
}

bool SyncDir(const std::string& host_dir) {
  const int fd = ::open(host_dir.empty() ? "." : host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = SyncFd(fd, host_dir) || errno == EINVAL;  // some file systems cannot sync a directory
  ::close(fd);
  return ok;
}

bool ReadTextLines(std::string_view dos_name, std::vector<std::string>& lines) {
  lines.clear();
  std::string p = HostPath(dos_name);
  if (IsDir(p)) return false;
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Drops one CR; a last line without a line end is still returned.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Reaching the end sets the fail bit too, so only bad() tells a read error.
  return !in.bad();
}

bool WriteTextLines(std::string_view dos_name, const std::vector<std::string>& lines) {
  std::ofstream out(HostPath(dos_name), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const auto& l : lines) out << l << "\r\n";
  // Flushing brings out errors on buffered bytes before the result is given.
  return static_cast<bool>(out.flush());
}

namespace {

// Syncs, renames and tells the outcome of a temporary file written whole
// (ok) or not; on any failure the temporary file is removed.
Written Finish(const std::string& temp, const std::string& target, bool ok) {
  if (ok) {
    // Opened anew because the writer's descriptor is already closed by now.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && SyncFd(fd, temp);
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
  }
  // The rename comes after the sync, so the target name does not point to data still unwritten if
  // power fails.
  if (ok) ok = !Faulty(target) && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int why = errno;  // what the caller tells, not the clean-up's
    std::remove(temp.c_str());
    errno = why;
    return Written::NotWritten;
  }
  // The new file is in place: a directory that cannot be synced is left to
  // the system's own flush rather than told as a failure that did not happen.
  const auto slash = target.rfind('/');
  SyncDir(slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1));
  return Written::Done;
}

}  // namespace

Written ReplaceHostFile(const std::string& target, std::string_view bytes) {
  if (IsDir(target)) return Written::NotCreated;
  const std::string temp = target + ".tmp~";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Written::NotCreated;
  bool ok = WriteAll(fd, temp, 0, bytes.data(), bytes.size());
  // close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  return Finish(temp, target, ok);
}

Written ReplaceHostFileBy(const std::string& target, const std::function<bool(const std::string&)>& write) {
  if (IsDir(target)) return Written::NotCreated;
  const std::string temp = target + ".tmp~";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Written::NotCreated;
  ::close(fd);
  // write opens the path itself and must have pushed out its own buffers before returning true,
  // since Finish syncs and renames straight after.
  return Finish(temp, target, !Faulty(temp) && write(temp));
}

Written ReplaceTextLines(std::string_view dos_name, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  return ReplaceHostFile(HostPath(dos_name), bytes);
}

std::string ParentDir(std::string_view dos_name) {
  const std::string p = HostPath(dos_name);
  const auto slash = p.rfind('/');
  // A name without a slash gives "", which IsDir takes as the current directory.
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool ParentDirExists(std::string_view dos_name) { return IsDir(ParentDir(dos_name)); }

}  // namespace kx
