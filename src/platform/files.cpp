/*
 * Turns DOS names into host paths and does the file work on the result. HostPath is the common
 * step: functions given a DOS name pass it through there before they touch the disk, and it reads
 * the drive directories that SetDriveDir stores in the shared machine state. TypedFile then keeps
 * one C stream and counts in whole records, while the text functions open and close their file
 * within a single call.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/machine.h"

namespace kx {
namespace {

// Empty parts are kept: "/a/" gives "", "a" and "". HostPath tells an absolute path by the empty
// first part and keeps a trailing slash because of the empty last one.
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
  // An exact match wins over names that differ only in case; among several of those, the first in
  // directory order is taken.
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
  // HostPath joins this directly to the rest of the name, so the slash must be there. An empty
  // directory stays empty and means the current one.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  M().drive_dirs[static_cast<std::size_t>(i)] = std::move(dir);
  return true;
}

bool DriveExists(char letter) {
  int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (i < 0 || i >= 26) return false;
  return IsDir(M().drive_dirs[static_cast<std::size_t>(i)]);
}

std::string HostPath(std::string_view dos_name) {
  std::string p(dos_name);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    // A drive is a directory: "A:\X" and "A:X" both name X inside it.
    std::size_t i = static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(p[0])) - 'A');
    std::size_t rest = 2;
    while (rest < p.size() && p[rest] == '/') ++rest;
    p = M().drive_dirs[i] + p.substr(rest);
    // With no directory set, a bare "A:" leaves nothing here, and an empty path would be split
    // into one empty part and come out as the root.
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
    if (comp.empty()) continue;
    bool last = i + 1 == parts.size();
    // Each component is looked up inside the path matched so far, so with DATA/save.txt on disk,
    // "data\SAVE.TXT" becomes "DATA/save.txt". "." and ".." need no lookup.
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

long long FileTime(std::string_view dos_name) {
  struct stat st {};
  return stat(HostPath(dos_name).c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
}

std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern) {
  std::string d = dir.empty() ? std::string() : HostPath(dir);
  if (!d.empty() && d.back() != '/') d += '/';
  std::vector<std::string> names;
  DIR* dp = opendir(d.empty() ? "." : d.c_str());
  if (!dp) return names;
  std::string pat(pattern);
  while (dirent* e = readdir(dp)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // Directories are left out even when their names match.
    if (fnmatch(pat.c_str(), n.c_str(), FNM_CASEFOLD) == 0 && !IsDir(d + n)) names.push_back(n);
  }
  closedir(dp);
  std::sort(names.begin(), names.end());
  return names;
}

TypedFile::~TypedFile() { Close(); }

// Any file already open is closed first, even if the new one then fails to open. Read and
// ReadWrite need an existing file, while Create empties one that exists. A record size of 0 is
// refused because Size divides by it.
bool TypedFile::Open(std::string_view dos_name, std::size_t record_size, Mode mode) {
  Close();
  if (record_size == 0) return false;
  std::string p = HostPath(dos_name);
  const char* how = mode == Mode::Read ? "rb" : mode == Mode::ReadWrite ? "r+b" : "w+b";
  f_ = std::fopen(p.c_str(), how);
  // On Linux a directory can be opened for reading, so it has to be turned away here.
  if (f_ && mode == Mode::Read && IsDir(p)) Close();
  record_size_ = record_size;
  return f_ != nullptr;
}

// Measures by seeking to the end and then puts the position back, so callers can ask between
// reads. A partial record at the end is not counted: 250 bytes in records of 100 give 2.
long TypedFile::Size() const {
  if (!f_) return -1;
  long here = std::ftell(f_);
  if (std::fseek(f_, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f_);
  std::fseek(f_, here, SEEK_SET);
  return end < 0 ? -1 : static_cast<long>(end / static_cast<long>(record_size_));
}

bool TypedFile::Seek(long record) {
  // A record number equal to Size is allowed: it is the position for appending.
  if (!f_ || record < 0 || record > Size()) return false;
  return std::fseek(f_, record * static_cast<long>(record_size_), SEEK_SET) == 0;
}

bool TypedFile::Read(void* record) {
  return f_ && std::fread(record, record_size_, 1, f_) == 1;
}

bool TypedFile::Write(const void* record) {
  if (!f_) return false;
  // A read followed by a write needs a positioning call in C streams.
  std::fseek(f_, 0, SEEK_CUR);
  bool ok = std::fwrite(record, record_size_, 1, f_) == 1;
  // Hands the record to the system at once; getting it onto the disk is left to Sync.
  std::fflush(f_);
  return ok;
}

bool TypedFile::Eof() const {
  if (!f_) return true;
  long here = std::ftell(f_);
  long size = Size();
  // Compares with the end of the last whole record, so with 250 bytes and records of 100 the end
  // is reached at 200, not at 250.
  return size < 0 || here >= size * static_cast<long>(record_size_);
}

bool TypedFile::Sync() {
  if (!f_) return false;
  return std::fflush(f_) == 0 && fsync(fileno(f_)) == 0;
}

void TypedFile::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

// The old contents of lines are dropped even when the file cannot be opened. A last line without
// an ending is still returned, and an ending at the very end adds no empty line.
bool ReadTextLines(std::string_view dos_name, std::vector<std::string>& lines) {
  lines.clear();
  std::string p = HostPath(dos_name);
  if (IsDir(p)) return false;
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return !in.bad();
}

bool WriteTextLines(std::string_view dos_name, const std::vector<std::string>& lines) {
  std::ofstream out(HostPath(dos_name), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const auto& l : lines) out << l << "\r\n";
  // Flushing before the test brings out write errors that would otherwise show only when the
  // stream is destroyed.
  return static_cast<bool>(out.flush());
}

bool ReplaceTextLines(std::string_view dos_name, const std::vector<std::string>& lines) {
  std::string target = HostPath(dos_name);
  if (IsDir(target)) return false;
  // Keeping it in the same directory keeps it on the same file system, which rename needs to
  // replace the target in one step.
  std::string temp = target + ".tmp~";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const auto& l : lines) {
    ok = ok && std::fwrite(l.data(), 1, l.size(), f) == l.size() && std::fwrite("\r\n", 1, 2, f) == 2;
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // fclose comes first in the expression so that the stream is closed even when an earlier step
  // failed.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace kx
