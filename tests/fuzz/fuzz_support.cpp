/*
 * Gives each fuzz target a private directory that plays the program's own, and ways to fill it and
 * restart the program in it. FreshProgram points the machine at the directory, so files written
 * with PutFile are found where the program looks for its data. The directory's path is made once
 * and shared by all the helpers, which stop the process through Broken when the set-up itself
 * fails.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/startup.h"
#include "frame/state.h"
#include "platform/machine.h"

namespace kx::fuzz {
namespace fs = std::filesystem;

const std::string& ScratchDir() {
  // Never destroyed: the exit handler that removes the directory runs after
  // the static destructors of this file.
  static const std::string* dir = [] {
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    // mkdtemp replaces the six X's in place, so each process gets its own directory and parallel
    // runs do not collide.
    std::string tmpl = base + "/kx_fuzz_XXXXXX";
    if (!mkdtemp(tmpl.data())) Broken("no scratch directory under " + base);
    auto* made = new std::string(tmpl + "/");
    std::atexit([] {
      // The error_code form keeps a failed removal from throwing while the process exits.
      std::error_code ec;
      fs::remove_all(*dir, ec);
    });
    return made;
  }();
  return *dir;
}

void PutFile(std::string_view name, std::string_view bytes) {
  std::string path = ScratchDir() + std::string(name);
  // Opening with "wb" empties the file first, so nothing of a longer earlier input remains. Empty
  // input still leaves a file of zero bytes.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Broken("cannot write " + path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Broken("short write " + path);
  std::fclose(f);
}

// The result is ignored: removing a file that does not exist is fine.
void RemoveFile(std::string_view name) { std::remove((ScratchDir() + std::string(name)).c_str()); }

void PutShippedFile(std::string_view name) {
  std::ifstream in(std::string(KX_DATA_DIR) + "/" + std::string(name), std::ios::binary);
  if (!in) Broken("shipped file missing: " + std::string(name) + " (build the data first)");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PutFile(name, bytes);
}

void FreshProgram() {
  ResetState();
  ResetMachine();
  // Set after ResetMachine, which would clear it, and before INITIALISE, which needs it to place
  // the program.
  M().program_path = ScratchDir() + "kemitrax";
  PP = false;
  INITIALISE();
}

// n separators give n + 1 parts, some possibly empty, so even an empty input yields one. The parts
// are views into the input and must not outlive it.
std::vector<std::string_view> SplitParts(std::string_view input) {
  static constexpr std::string_view kSeparator = "\n#--#\n";
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = input.find(kSeparator);
    parts.push_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + kSeparator.size());
  }
  return parts;
}

void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  // abort skips the exit handlers, so the scratch directory stays behind after a failure.
  std::abort();
}

}  // namespace kx::fuzz
