// Files of the program: DOS names (drive letters, backslashes, any case)
// mapped onto Linux paths, typed record files and text files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Directory of the running program, with a trailing '/', or "" for the current one.
std::string ProgramDir();

// Maps a DOS-style name onto a host path: backslashes become slashes, a
// drive letter stands for its directory (SetDriveDir; the current one by
// default) and a path after it is inside that directory, and each component
// is matched without regard to case against what exists (the name as given
// when nothing matches).
std::string HostPath(std::string_view dos_name);

// Sets the host directory of drive letter (A..Z, any case); false for another letter.
bool SetDriveDir(char letter, std::string dir);
// True when the drive's directory exists.
bool DriveExists(char letter);

bool FileExists(std::string_view dos_name);
// Modification time of a file in seconds, 0 when it cannot be read.
long long FileTime(std::string_view dos_name);

// Lists the names in dir (a DOS or host directory, "" = current) whose name
// matches pattern ('*' and '?', any case), sorted.
std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern);

// File of fixed-size records, numbered from 0.
class TypedFile {
 public:
  enum class Mode { Read, ReadWrite, Create };
  TypedFile() = default;
  TypedFile(const TypedFile&) = delete;
  TypedFile& operator=(const TypedFile&) = delete;
  ~TypedFile();

  bool Open(std::string_view dos_name, std::size_t record_size, Mode mode);
  bool IsOpen() const { return f_ != nullptr; }
  long Size() const;               // number of whole records, -1 on error
  bool Seek(long record);          // false beyond the end or on error
  bool Read(void* record);         // reads one record at the position
  bool Write(const void* record);  // writes one record at the position
  bool Eof() const;
  // Pushes what was written down to the disk (fsync): false on failure.
  bool Sync();
  void Close();

 private:
  std::FILE* f_ = nullptr;
  std::size_t record_size_ = 0;
};

// Reads a whole text file into lines (CR LF or LF ends), bytes kept as they are.
bool ReadTextLines(std::string_view dos_name, std::vector<std::string>& lines);
// Writes lines, each ended by CR LF as DOS text files are.
bool WriteTextLines(std::string_view dos_name, const std::vector<std::string>& lines);
// The same through a temporary file beside it, synced and renamed over the
// name, so that a failed write leaves any earlier file of that name whole.
bool ReplaceTextLines(std::string_view dos_name, const std::vector<std::string>& lines);

}  // namespace kx
