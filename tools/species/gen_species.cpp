// gen_species SOURCE_DIR OUTPUT_DIR: checks the species sources and writes
// fic1.fic, pka.fic and pks.fic. Any refused line stops the build.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "species_gen.h"

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  // Binary mode hands the bytes over unchanged, CR LF included; the line splitter drops the CR
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Written beside and renamed, so that a failed run never leaves half a file.
  std::string tmp = path + ".tmp";
  {
    // The inner block ends the life of the stream, which flushes and closes it before the rename;
    // some platforms refuse to rename a file that is still open.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// Exit status 2 means wrong arguments; 1 means a source that cannot be read, a refused line or an
// output that cannot be written; 0 means that all three files are in place.
int main(int argc, char** argv) {
  using namespace kx::species;
  if (argc != 3) {
    std::cerr << "usage: gen_species SOURCE_DIR OUTPUT_DIR\n";
    return 2;
  }
  std::string src = argv[1], dst = argv[2];
  Sources sources;
  sources.acidbase.name = src + "/acidbase.csv";
  sources.pairs.name = src + "/pairs.csv";
  sources.catalogue.name = src + "/catalogue.csv";
  for (SourceFile* f : {&sources.acidbase, &sources.pairs, &sources.catalogue}) {
    if (!ReadFile(f->name, f->text)) {
      std::cerr << f->name << ": cannot be read\n";
      return 1;
    }
  }
  Database db;
  std::vector<Diagnostic> errors;
  if (!BuildDatabase(sources, db, errors)) {
    for (const Diagnostic& d : errors) std::cerr << Format(d) << "\n";
    std::cerr << errors.size() << " error(s) in the species sources\n";
    return 1;
  }
  // All three images are built in memory before the first file is written, and only after
  // BuildDatabase has returned true, which the image functions need for their narrowing casts.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } files[] = {{"fic1.fic", CatalogueImage(db)}, {"pka.fic", PkaImage(db)}, {"pks.fic", PksImage(db)}};
  for (const auto& f : files) {
    if (!WriteFile(dst + "/" + f.name, f.bytes)) {
      std::cerr << dst << "/" << f.name << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
