// Drives as directories: DOS names on a mapped drive, the directory typed in
// the file menu, a drive whose directory does not exist.
#include <gtest/gtest.h>

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "files_fixture.h"
#include "platform/files.h"

namespace kx {
namespace {

using Drives = FilesTest;

TEST_F(Drives, DosNamesOnAMappedDriveStayInsideItsDirectory) {
  std::filesystem::create_directories(Path("Data"));
  WriteText("Data/Mesure.asf", "x");
  const std::string d = dir_.string() + "/";
  EXPECT_EQ(HostPath("A:\\DATA\\MESURE.ASF"), d + "Data/Mesure.asf");
  EXPECT_EQ(HostPath("a:data\\mesure.asf"), d + "Data/Mesure.asf");
  EXPECT_EQ(HostPath("A:DATAfm1.sim"), d + "DATAfm1.sim");  // no separator typed: joined as it is
  EXPECT_TRUE(FileExists("A:\\\\DATA\\MESURE.ASF"));
  ASSERT_TRUE(SetDriveDir('c', (dir_ / "Data").string()));
  EXPECT_EQ(HostPath("C:MESURE.ASF"), d + "Data/Mesure.asf");
  EXPECT_FALSE(SetDriveDir('1', "x"));
  EXPECT_TRUE(DriveExists('A'));
  SetDriveDir('B', (dir_ / "absent").string());
  EXPECT_FALSE(DriveExists('B'));
}

TEST_F(Drives, DirectoryTypedInTheDriveGroupIsJoinedToTheNames) {
  std::filesystem::create_directories(Path("TP"));
  StandardGraph(2, 1);
  // Save, archive, drive group: "tp\" typed (capitals), Enter ends the
  // directory, Enter confirms; title; create the archive.
  Keys("Enter Enter \"tp\\\\\" Enter Enter \"essai\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(std::filesystem::exists(Path("TP/fm1.sim")));
  // Without the final separator the directory is a prefix of the name.
  Keys("Enter Enter \"tp\" Enter Enter \"essai\" Enter \"o\"");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(std::filesystem::exists(Path("TPfm1.sim")));
}

TEST_F(Drives, ADriveWhoseDirectoryDoesNotExistLoadsNothing) {
  SetDriveDir('C', (dir_ / "absent").string());
  StandardGraph(3, 1);
  const auto before = g_state.frame;
  // Load, archive, drive C: (second option), confirm; the message waits for a key.
  Keys("Down Enter Enter Down Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_TRUE(g_state.frame.store.XEI == before.store.XEI);
  EXPECT_EQ(EXNCOURBE, 3);
  // Saving there: the question, then the creation fails.
  Keys("Enter Enter Down Enter Enter \"x\" Enter \"o\" Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

TEST_F(Drives, MoreThan256HeadersListTheMostRecent) {
  // 260 graphs of one curve each, written as the archive holds them.
  std::vector<unsigned char> h1, h2;
  for (int k = 0; k < 260; ++k) {
    ENTETE h;
    h.TITRE = "g" + std::to_string(k);
    h.LEGTEXTE = "graphe " + std::to_string(k);
    h.SANSSYSTEME = true;
    h.XMAX = 10, h.YMAX1 = 14, h.NBCOURBES = 1, h.PREMIERE = static_cast<integer>(k), h.SYSTEME = -1;
    EnteteBytes eb;
    Pack(h, eb);
    h1.insert(h1.end(), reinterpret_cast<unsigned char*>(&eb), reinterpret_cast<unsigned char*>(&eb) + sizeof eb);
    COURBEREC r;
    r.COLX[1] = 1, r.COLX[2] = 10, r.COLY[1] = 2, r.COLY[2] = 1, r.COLX[3] = 100, r.COLY[3] = 200;
    CourbeBytes cb;
    Pack(r, cb);
    h2.insert(h2.end(), reinterpret_cast<unsigned char*>(&cb), reinterpret_cast<unsigned char*>(&cb) + sizeof cb);
  }
  WriteBytes("fm1.sim", h1);
  WriteBytes("fm2.sim", h2);
  WriteBytes("fm3.sim", {});
  // Nothing held: format, drive, first entry of the listing; leave.
  Keys("Enter Enter Enter Enter");
  Run([] { FICHIERS(true, true); });
  EXPECT_EQ(LEGENDE, "graphe 4");
  EXPECT_EQ(EXNCOURBE, 1);
}

}  // namespace
}  // namespace kx
