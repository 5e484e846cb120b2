// Built for the browser only: exercises the platform file layer on the
// browser's WASI runtime (records, text lines, listing, the read-only
// program folder) and prints one line per check, "ok ..." or "FAIL ...".
// Run from the page in place of the program, its files must persist.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/files.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what);
  failures += !ok;
}

}  // namespace

int main() {
  if (chdir("/home") != 0) return 2;
  {
    kx::TypedFile f;
    Check(f.Open("C:ARCHIVE.DAT", 8, kx::TypedFile::Mode::Create), "records: create");
    for (int r = 0; r < 3; ++r) {
      char rec[8];
      std::snprintf(rec, sizeof rec, "rec%04d", r);
      f.Write(rec);
    }
    Check(f.Size() == 3, "records: three written");
    char back[8] = {};
    Check(f.Seek(1) && f.Read(back) && std::memcmp(back, "rec0001", 8) == 0, "records: second read back");
    Check(f.Seek(1) && f.Write("REC0001") && f.Size() == 3, "records: second rewritten in place");
  }
  Check(kx::WriteTextLines("courbe.asf", {"v pH", "0 2.87", "10 8.72"}), "text: written");
  std::vector<std::string> lines;
  Check(kx::ReadTextLines("COURBE.ASF", lines) && lines.size() == 3 && lines[2] == "10 8.72",
        "text: read back by another case");
  Check(kx::WriteTextLines("brouillon.txt", {"x"}) && std::remove("brouillon.txt") == 0 &&
            !kx::FileExists("brouillon.txt"),
        "text: a removed file is gone");
  std::vector<std::string> found = kx::FindFiles("", "*.ASF");
  Check(found.size() == 1 && found[0] == "courbe.asf", "listing: *.ASF finds the curve file");
  Check(kx::FileExists("/kemitrax/pka.fic"), "program folder: data file present");
  kx::TypedFile data;
  Check(!data.Open("/kemitrax/pka.fic", 38, kx::TypedFile::Mode::ReadWrite), "program folder: data file read-only");
  Check(!kx::WriteTextLines("/kemitrax/nouveau.fic", {"x"}), "program folder: no new file");
  Check(!kx::WriteTextLines("/perdu.txt", {"x"}), "outside the working folder: refused, not silently lost");
  // The drives as web_main.cpp maps them: all three are the working folder.
  for (char drive : {'A', 'B', 'C'}) kx::SetDriveDir(drive, "/home");
  Check(kx::DriveExists('A') && kx::WriteTextLines("A:\\DISQUE.TXT", {"a"}) && kx::ReadTextLines("c:\\disque.txt", lines) &&
            lines.size() == 1 && kx::FileExists("disque.txt") && std::remove(kx::HostPath("B:DISQUE.TXT").c_str()) == 0,
        "drives: A:\\, B: and C: are the working folder");
  std::printf("%s\n", failures ? "probe failed" : "probe passed");
  return failures ? 1 : 0;
}
