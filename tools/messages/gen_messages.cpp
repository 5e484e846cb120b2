// gen_messages: builds the three CP437 message files and their documentation
// from the UTF-8 message sources, refusing any text that does not fit its place.
//
//   gen_messages [--out DIR] [--doc FILE] [--aide AIDE.txt] MESC.txt MESM.txt MESL.txt
//
// --out writes mesc.fic, mesm.fic, mesl.fic (and aide.fic, from the help
// pages given with --aide) into DIR; --doc writes the Markdown table of all
// entries, followed by the help pages. Nothing is written when a check fails, and
// message files left from an earlier run are removed, so that a failed build
// never leaves an installation with stale texts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "help_source.h"
#include "message_source.h"

namespace {

using namespace kx::messages;

int Usage() {
  std::cerr << "usage: gen_messages [--out DIR] [--doc FILE] [--aide AIDE.txt] MESC.txt MESM.txt MESL.txt\n";
  return 2;
}

bool WriteFile(const std::filesystem::path& path, const std::string& content) {
  // Write beside and rename, so a reader never sees half a file.
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(content.data(), static_cast<std::streamsize>(content.size()))) {
      std::cerr << path.string() << ": error: cannot write\n";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::cerr << path.string() << ": error: " << ec.message() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir, doc_file, help_file;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--out" || a == "--doc" || a == "--aide") && i + 1 < argc)
      (a == "--out" ? out_dir : a == "--doc" ? doc_file : help_file) = argv[++i];
    else if (!a.empty() && a[0] == '-')
      return Usage();
    else
      inputs.push_back(a);
  }
  if (inputs.size() != 3 || (out_dir.empty() && doc_file.empty())) return Usage();

  const Table order[3] = {Table::TMC, Table::TMM, Table::TML};
  auto remove_outputs = [&] {
    if (out_dir.empty()) return;
    for (Table t : order) std::filesystem::remove(std::filesystem::path(out_dir) / Info(t).file);
    if (!help_file.empty()) std::filesystem::remove(std::filesystem::path(out_dir) / "aide.fic");
  };

  Sources sources;
  std::vector<Diagnostic> diags;
  for (int k = 0; k < 3; ++k) LoadSource(order[k], inputs[k], sources[k], diags);
  if (diags.empty()) diags = Check(sources);
  HelpSource help;
  if (!help_file.empty()) LoadHelpSource(help_file, help, diags);
  if (!diags.empty()) {
    for (const Diagnostic& d : diags) std::cerr << d.Format() << "\n";
    std::cerr << "gen_messages: " << diags.size() << " error(s); no message file written\n";
    remove_outputs();
    return 1;
  }

  bool ok = true;
  if (!out_dir.empty())
    for (int k = 0; k < 3; ++k)
      ok = WriteFile(std::filesystem::path(out_dir) / Info(order[k]).file, FicContent(sources[k])) && ok;
  if (!out_dir.empty() && !help_file.empty())
    ok = WriteFile(std::filesystem::path(out_dir) / "aide.fic", HelpFicContent(help)) && ok;
  if (!doc_file.empty())
    ok = WriteFile(doc_file, DocMarkdown(sources) + (help_file.empty() ? "" : HelpDocMarkdown(help))) && ok;
  if (!ok) remove_outputs();
  return ok ? 0 : 1;
}
