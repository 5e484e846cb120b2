// Files of the program: DOS names (drive letters, backslashes, any case)
// mapped onto Linux paths, typed record files and text files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
// True when the name is that of a directory.
bool IsDirectory(std::string_view dos_name);
// True when the directory a file of that name would go in exists (the drive's
// directory and any directories typed before the file name).
bool ParentDirExists(std::string_view dos_name);
// The host directory (with its final '/') that a DOS name's file goes in.
std::string ParentDir(std::string_view dos_name);
// Modification time of a file in seconds, 0 when it cannot be read.
long long FileTime(std::string_view dos_name);

// Lists the names in dir (a DOS or host directory, "" = current) whose name
// matches pattern ('*' and '?', any case), sorted.
std::vector<std::string> FindFiles(std::string_view dir, std::string_view pattern);

// File of fixed-size records, numbered from 0, over a host file descriptor
// (no stream buffer: a write that fails leaves nothing waiting to be written
// later, so a file cut back with Truncate stays as it was cut).
class TypedFile {
 public:
  enum class Mode { Read, ReadWrite, Create };
  TypedFile() = default;
  TypedFile(const TypedFile&) = delete;
  TypedFile& operator=(const TypedFile&) = delete;
  ~TypedFile();

  bool Open(std::string_view dos_name, std::size_t record_size, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  long Size() const;               // number of whole records, -1 on error
  long long Bytes() const;         // length in bytes, -1 on error
  bool Seek(long record);          // false beyond the end or on error
  bool Read(void* record);         // reads one record at the position
  bool Write(const void* record);  // writes one record at the position
  bool Eof() const;
  // Pushes what was written down to the disk (fsync): false on failure.
  bool Sync();
  // Cuts (or extends) the file to a length in bytes, then syncs it.
  bool Truncate(long long bytes);
  // Reads or writes raw bytes at a byte offset (the position is unchanged).
  bool ReadAt(long long offset, void* data, std::size_t size);
  bool WriteAt(long long offset, const void* data, std::size_t size);
  // False when closing reports an error.
  bool Close();
  const std::string& host_path() const { return path_; }

 private:
  int fd_ = -1;
  std::size_t record_size_ = 0;
  long long pos_ = 0;
  std::string path_;
};

// Syncs a host directory, so that a file created or renamed in it survives a
// power cut. False on failure.
bool SyncDir(const std::string& host_dir);

// Reads a whole text file into lines (CR LF or LF ends), bytes kept as they are.
bool ReadTextLines(std::string_view dos_name, std::vector<std::string>& lines);
// Writes lines, each ended by CR LF as DOS text files are.
bool WriteTextLines(std::string_view dos_name, const std::vector<std::string>& lines);
// The same through a temporary file beside it (NAME.tmp~), synced and renamed
// over the name, then the directory synced, so that a failed write leaves any
// earlier file of that name whole; the temporary file is removed on failure.
enum class Written { Done, NotCreated, NotWritten };
Written ReplaceTextLines(std::string_view dos_name, const std::vector<std::string>& lines);
// Bytes written the same way to a host path. NotCreated: the temporary file
// could not be made (no such directory, no right to write); NotWritten: a
// write, sync or the rename failed (a full disk).
Written ReplaceHostFile(const std::string& host_path, std::string_view bytes);
// The same with the temporary file written by write (given its host path;
// false when it could not be written whole).
Written ReplaceHostFileBy(const std::string& host_path, const std::function<bool(const std::string&)>& write);

}  // namespace kx
