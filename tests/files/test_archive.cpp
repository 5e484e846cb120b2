// The graph archive: appending graphs, reading them back with the system,
// refusing every damaged archive, and surviving a save killed midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "chemistry/names.h"
#include "files/curve_files.h"
#include "files_fixture.h"
#include "platform/files.h"

namespace kx {
namespace {

// Low byte first; the cast to 16 bits restores the sign, so FF FF reads as -1 and not 65535.
int I16At(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

class Archive : public FilesTest {
 protected:
  // Saves the graph held; a new archive is created by answering yes.
  bool Save(const std::string& title) {
    bool ok = false;
    // The question comes only when fm1.sim is absent, so the answer is queued only then.
    if (!FileExists(Path("fm1.sim").string())) Keys("\"o\"");
    Run([&] { ok = ECRITARCHIVE("A:", title); });
    return ok;
  }
  // Compares with the curve store as it is now, so the store must not have changed since the save.
  // All 250 rows are checked, the unused ones after the last point included.
  static void ExpectCurvesEqual(const GRAPHELU& g, int curves) {
    for (int c = 1; c <= curves; ++c) {
      for (int i = 1; i <= 250; ++i) {
        ASSERT_EQ(g.R[c].COLX[i], XEI[i][c]) << "curve " << c << " row " << i;
        ASSERT_EQ(g.R[c].COLY[i], YEI[i][c]) << "curve " << c << " row " << i;
      }
      EXPECT_EQ(g.R[c].NOM, NOMCOURBE[c]);
    }
  }
};

TEST_F(Archive, TwoSavesIntoANewArchivePointAtTheirCurves) {
  StandardGraph(3, 0);
  SmallSystem();
  ASSERT_TRUE(Save("premier"));
  StandardGraph(2, 0);
  ASSERT_TRUE(Save("second"));
  auto h = Bytes("fm1.sim");
  ASSERT_EQ(h.size(), 2u * 217);
  // The last six bytes of a 217-byte header are three integers: the number of curves, the record
  // of the first curve in fm2.sim and the record of the system in fm3.sim, both counted from 0.
  EXPECT_EQ(I16At(h, 211), 3);
  EXPECT_EQ(I16At(h, 213), 0);
  EXPECT_EQ(I16At(h, 215), 0);
  EXPECT_EQ(I16At(h, 217 + 211), 2);
  // The first graph took curve records 0 to 2, so the second starts at 3.
  EXPECT_EQ(I16At(h, 217 + 213), 3);
  EXPECT_EQ(I16At(h, 217 + 215), 1);
  EXPECT_EQ(h[217], 6);  // title length byte
  EXPECT_EQ(std::string(h.begin() + 218, h.begin() + 224), "second");
  // Three curves and then two make five records of 1021 bytes; each graph adds one system record
  // of 916 bytes.
  EXPECT_EQ(Bytes("fm2.sim").size(), 5u * 1021);
  EXPECT_EQ(Bytes("fm3.sim").size(), 2u * 916);
  EXPECT_EQ(ArchiveSize("A:"), 2);
}

TEST_F(Archive, NoArchiveAndNoAnswerCreatesNothing) {
  StandardGraph(1, 0);
  Keys("\"n\"");
  bool ok = true;
  Run([&] { ok = ECRITARCHIVE("A:", "x"); });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(Path("fm1.sim")));
  EXPECT_FALSE(std::filesystem::exists(Path("fm2.sim")));
}

TEST_F(Archive, GraphWithoutSimulatedCurvesHasNoSystemAndTheNextTakesTheFollowingRecord) {
  // Origin 0 marks simulated curves. Graphs of origin 1 or 2 must store no system, shown by byte
  // 41 set to 1 and a system number of -1.
  StandardGraph(2, 1);
  ASSERT_TRUE(Save("mesures"));
  StandardGraph(1, 0);
  SmallSystem();
  ASSERT_TRUE(Save("simulation"));
  StandardGraph(1, 2);
  ASSERT_TRUE(Save("fonction"));
  StandardGraph(1, 0);
  ASSERT_TRUE(Save("simulation 2"));
  auto h = Bytes("fm1.sim");
  EXPECT_EQ(h[41], 1);
  EXPECT_EQ(I16At(h, 215), -1);
  EXPECT_EQ(h[217 + 41], 0);
  EXPECT_EQ(I16At(h, 217 + 215), 0);
  EXPECT_EQ(I16At(h, 2 * 217 + 215), -1);
  // The header just before holds -1, and adding 1 to that would give 0, the record already owned
  // by the second graph.
  EXPECT_EQ(I16At(h, 3 * 217 + 215), 1);  // from the last header that has a system
  EXPECT_EQ(Bytes("fm3.sim").size(), 2u * 916);
}

TEST_F(Archive, ReadBackGivesTheCurvesRangesLegendAndSystem) {
  StandardGraph(3, 0);
  PutCurve(3, 9, 0, 22, 4);
  // Curve 3 uses the right axis, whose range StandardGraph left at 0..0. 100 is the range PutCurve
  // scaled it by, so this must follow StandardGraph.
  YMAX2 = 100;
  SmallSystem();
  ASSERT_TRUE(Save("complet"));
  GRAPHELU g;
  std::string err;
  ASSERT_TRUE(LITARCHIVE("A:", 0, true, g, err)) << err;
  EXPECT_EQ(g.H.TITRE, "complet");
  EXPECT_EQ(g.H.LEGTEXTE, "Vo=10 ml  essai");
  EXPECT_EQ(g.H.XMAX, 250);
  EXPECT_EQ(g.H.YMAX2, 100);
  EXPECT_EQ(g.H.NBCOURBES, 3);
  ExpectCurvesEqual(g, 3);
  ASSERT_TRUE(g.AVECSYSTEME);

  const auto saved = g_state.frame;
  // The globals are reset between the copy and the restore, so that the values compared below have
  // to come from g.S and not from what SmallSystem left behind.
  ResetState();
  PRODUIT.CCOND = 3;
  RESTORESYSTEME(g.S);
  EXPECT_EQ(SELPROD[1].CNOM, "CH3COOH");
  EXPECT_EQ(SELPROD[1].CC, 0.1);
  EXPECT_EQ(SELPROD[2].CCOND, 3);  // what PRODUIT held, not what was saved
  EXPECT_EQ(PPKA, saved.model.PPKA);
  EXPECT_EQ(PPKD, saved.model.PPKD);
  EXPECT_EQ(PXST, saved.model.PXST);
  EXPECT_EQ(PXPR, saved.model.PXPR);
  EXPECT_EQ(PCINI, saved.model.PCINI);
  EXPECT_EQ(PCTIT, saved.model.PCTIT);
  EXPECT_EQ(PASSAGE, saved.PASSAGE);
  // SmallSystem does not set PNPK; the expected 1 and 0 agree with the single PPKA value given for
  // index 1 and none for index 2.
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_EQ(PNPK[2], 0);
  EXPECT_EQ(NCT, 2);
  EXPECT_EQ(NCPLX, 1);
  EXPECT_EQ(VO, 20);
  EXPECT_EQ(VM, 15);
  EXPECT_EQ(CTNOM[1].view().substr(0, 2), "H+");  // names rebuilt
}

TEST_F(Archive, EveryDamageIsRefusedWithTheFileNamed) {
  struct Case {
    const char* what;
    std::function<void(Archive&)> damage;
    const char* file;
  };
  // Overwrites one 16-bit integer, low byte first: -2 becomes FE FF. The file keeps its length, so
  // only the value is wrong.
  auto patch = [](Archive& t, const char* file, std::size_t at, int v) {
    auto b = t.Bytes(file);
    b[at] = static_cast<unsigned char>(v & 0xFF);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    t.WriteBytes(file, b);
  };
  auto cut = [](Archive& t, const char* file, std::size_t keep) {
    auto b = t.Bytes(file);
    b.resize(keep);
    t.WriteBytes(file, b);
  };
  // Each case names the file the error must mention, which is not always the one patched: a first
  // curve of 4000 is a valid number in fm1.sim, but fm2.sim has no such record. Keeping 2 * 1021 +
  // 500 bytes leaves two whole curves and part of the third. Offset 502 in a curve record is its
  // point count, after 250 two-byte abscissas and the first ordinate.
  const Case cases[] = {
      {"fm2 missing", [](Archive& t) { std::filesystem::remove(t.Path("fm2.sim")); }, "fm2.sim"},
      {"fm3 missing", [](Archive& t) { std::filesystem::remove(t.Path("fm3.sim")); }, "fm3.sim"},
      {"fm2 short", [&](Archive& t) { cut(t, "fm2.sim", 2 * 1021 + 500); }, "fm2.sim"},
      {"fm3 short", [&](Archive& t) { cut(t, "fm3.sim", 900); }, "fm3.sim"},
      {"negative count", [&](Archive& t) { patch(t, "fm1.sim", 211, -2); }, "fm1.sim"},
      {"count above 20", [&](Archive& t) { patch(t, "fm1.sim", 211, 30); }, "fm1.sim"},
      {"negative first", [&](Archive& t) { patch(t, "fm1.sim", 213, -1); }, "fm1.sim"},
      {"first beyond fm2", [&](Archive& t) { patch(t, "fm1.sim", 213, 4000); }, "fm2.sim"},
      {"system beyond fm3", [&](Archive& t) { patch(t, "fm1.sim", 215, 99); }, "fm3.sim"},
      {"system below -1", [&](Archive& t) { patch(t, "fm1.sim", 215, -5); }, "fm1.sim"},
      {"points above 248", [&](Archive& t) { patch(t, "fm2.sim", 1021 + 502, 300); }, "fm2.sim"},
      {"negative points", [&](Archive& t) { patch(t, "fm2.sim", 502, -1); }, "fm2.sim"},
      {"system count", [&](Archive& t) { patch(t, "fm3.sim", 890, 40); }, "fm3.sim"},
      {"range beyond 1E37",
       [](Archive& t) {
         auto b = t.Bytes("fm1.sim");
         // A finite double, so a test for infinity alone would let it through.
         const double huge = 1.7e308;
         std::memcpy(b.data() + 171, &huge, 8);  // XMAX
         t.WriteBytes("fm1.sim", b);
       },
       "fm1.sim"},
  };
  for (const Case& k : cases) {
    // Each case starts from an empty directory, so damage does not add up and Save meets the
    // question it answers.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    StandardGraph(3, 0);
    SmallSystem();
    ASSERT_TRUE(Save("graphe"));
    k.damage(*this);
    const auto before = g_state.frame;
    GRAPHELU g;
    // A marker: after a refusal g must still hold it, which shows that nothing was copied out
    // before the checks had passed.
    g.H.TITRE = "avant";
    std::string err;
    EXPECT_FALSE(LITARCHIVE("A:", 0, true, g, err)) << k.what;
    EXPECT_NE(err.find(k.file), std::string::npos) << k.what << ": " << err;
    EXPECT_EQ(g.H.TITRE, "avant") << k.what;
    EXPECT_TRUE(g_state.frame.store.XEI == before.store.XEI && g_state.frame.store.EXNCOURBE == before.store.EXNCOURBE) << k.what;
  }
  GRAPHELU g;
  std::string err;
  EXPECT_FALSE(LITARCHIVE("A:", 5, true, g, err));  // no such header
}

TEST_F(Archive, LeftoversOfAnInterruptedSaveAreWrittenOver) {
  StandardGraph(2, 0);
  SmallSystem();
  ASSERT_TRUE(Save("un"));
  // An interrupted save: curve and system records without their header,
  // and a header cut short.
  auto b2 = Bytes("fm2.sim");
  // fm2.sim now has five records while the only complete header claims two, and fm1.sim will have
  // 100 bytes after that header. Just whole headers count, so the next save must ignore both
  // remains.
  b2.resize(b2.size() + 3 * 1021, 0x55);
  WriteBytes("fm2.sim", b2);
  auto b1 = Bytes("fm1.sim");
  b1.resize(b1.size() + 100, 0x77);
  WriteBytes("fm1.sim", b1);
  StandardGraph(3, 0);
  ASSERT_TRUE(Save("deux"));
  EXPECT_EQ(ArchiveSize("A:"), 2);
  GRAPHELU g;
  std::string err;
  ASSERT_TRUE(LITARCHIVE("A:", 1, true, g, err)) << err;
  EXPECT_EQ(g.H.TITRE, "deux");
  // The new curves start right after the two that the first header claims, over the junk, and not
  // at record 5 at the end of the file.
  EXPECT_EQ(g.H.PREMIERE, 2);
  ExpectCurvesEqual(g, 3);
}

TEST_F(Archive, SaveToAShorterFm2ThanTheHeadersSayIsRefused) {
  StandardGraph(3, 0);
  ASSERT_TRUE(Save("un"));
  auto b2 = Bytes("fm2.sim");
  // One curve record remains where the header claims three, so the next graph's place, record 3,
  // lies beyond the end of the file.
  b2.resize(1021);
  WriteBytes("fm2.sim", b2);
  Keys("Enter");
  bool ok = true;
  Run([&] { ok = ECRITARCHIVE("A:", "deux"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(ArchiveSize("A:"), 1);
}

TEST_F(Archive, ASaveKilledAtAnyMomentLeavesEveryEarlierGraphReadable) {
  StandardGraph(4, 0);
  SmallSystem();
  ASSERT_TRUE(Save("avant"));
  int explicit_saves = 1;
  for (int delay_us : {300, 1500, 5000, 20000}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves until it is killed and never returns to the test runner; otherwise it
      // would run TearDown and delete the directory the parent is still using.
      for (;;) ECRITARCHIVE("A:", "boucle");
    }
    usleep(static_cast<useconds_t>(delay_us));
    if (delay_us == 20000) {
      // The last child is killed only once it has saved at least once.
      const long before = ArchiveSize("A:");
      // Waits in steps of 10 ms, at most 500 of them or about 5 seconds, so a slow machine does
      // not kill the child before its first save.
      for (int i = 0; i < 500 && ArchiveSize("A:") <= before; ++i) usleep(10000);
    }
    kill(child, SIGKILL);
    int status = 0;
    // Once the child has been waited for it can write no more, so the archive stands still while
    // it is read.
    waitpid(child, &status, 0);
    const long n = ArchiveSize("A:");
    ASSERT_GE(n, 1);
    for (long k = 0; k < n; ++k) {
      GRAPHELU g;
      std::string err;
      ASSERT_TRUE(LITARCHIVE("A:", k, true, g, err)) << "header " << k << ": " << err;
      // The child inherited the parent's curve store through fork, so its graphs must equal the
      // curves held here too.
      ExpectCurvesEqual(g, 4);
      EXPECT_TRUE(g.AVECSYSTEME);
    }
    ASSERT_TRUE(Save("après"));  // the archive takes further saves
    ++explicit_saves;
  }
  // The explicit saves number five, one before the loop and one per delay; anything above that
  // came from a child.
  EXPECT_GT(ArchiveSize("A:"), explicit_saves);  // the children did save before being killed
}

}  // namespace
}  // namespace kx
