// Shared set-up of the fuzz targets: a scratch directory standing for the
// program's directory, the shipped data files copied into it, and a fresh
// program state for each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fuzz {

// Directory of this process's files, created on first use (under /dev/shm
// when it exists, else the temporary directory) and removed at exit; ends
// with '/'.
const std::string& ScratchDir();

// Writes bytes to a file of the scratch directory.
void PutFile(std::string_view name, std::string_view bytes);
inline void PutFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  PutFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
}
void RemoveFile(std::string_view name);
// Copies one of the installed data files (fic1.fic, conf.fic...) into the scratch directory.
void PutShippedFile(std::string_view name);

// Zeroed state and machine, the program installed in the scratch directory
// (NOMPROG) with the empty system of INITIALISE and no data files read.
void FreshProgram();

// Splits an input into parts separated by "\n#--#\n", so that one input can
// stand for several files.
std::vector<std::string_view> SplitParts(std::string_view input);

// A broken promise of a reader: prints what and aborts, so that the fuzzer
// keeps the input.
[[noreturn]] void Broken(const std::string& what);

}  // namespace kx::fuzz
