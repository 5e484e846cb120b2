#include "support/program_test.h"

#include <cstdio>
#include <memory>

#include "chemistry/database.h"
#include "chemistry/new_product.h"
#include "app/main_program.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"

namespace kx {

void ProgramTest::SetUp() {
  presenter_ = std::make_unique<HeadlessPresenter>(std::vector<ScriptItem>{}, "");
  M().SetPresenter(presenter_.get());
  Restart();
}

// The presenter is not replaced here, so a second run goes on with the same one.
void ProgramTest::Restart() {
  ResetState();
  ResetMachine();
  ClearExitHandlers();
  M().program_path = std::string(KX_BUILD_DIR) + "/kemitrax";
}

void ProgramTest::TearDown() {
  // The fixture owns the presenter and destroys it after this, so the machine must not keep the
  // pointer.
  M().SetPresenter(nullptr);
  ResetMachine();
  ClearExitHandlers();
}

void ProgramTest::Keys(std::string_view script) {
  std::vector<ScriptItem> items;
  std::string error;
  // A failed ASSERT leaves only this function: no keys are added, but the calling test goes on.
  ASSERT_TRUE(ParseScript(std::string(script), items, error)) << error;
  presenter_->AddScript(items);
}

int ProgramTest::Run(const std::function<void()>& body) { return RunProgram(body); }

void ProgramTest::StartUp() { StartProgram(); }

void ProgramTest::OpenTestGraph() {
  PAR[19] = 0;
  INITGRAPHIC();
  // Must follow INITGRAPHIC, so that a handler registered while graphics open does not close them
  // when a run ends.
  ClearExitHandlers();
  OLDEXITPROC = false;
  IGR = true;
  DEFINEWINDOW(0, 0, 1, 1, false);
  DEFINEWORLD(-2000, -3000, 22000, 22000);
  SetAxisTitles();
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  // A pipe that cannot be opened gives an empty string; the command's exit status is not reported.
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

std::string ProgramTest::EthanoicAcidByNaOH() {
  return "Enter"                                              // main menu: simulation
         " Right" + Pick("CH3COOH") + R"("0.1" Enter)"        // beaker
         " Up Up Right" + Pick("NaOH") + R"("0.1" Enter)"     // burette
         R"( Down "20" Enter)"                                // vm (vo stays 10)
         " Enter Enter";                                      // header, accept
}

void ProgramTest::RunToTheEnd(const std::string& keys, const std::function<void()>& body,
                              const std::function<void()>& checks) {
  Keys(keys);
  bool checked = false;
  WaitHook last(presenter(), [&](Machine&) {
    // A wait with no keys left is the final screen; the flag keeps checks from running twice
    // should another such wait follow.
    if (presenter().script_exhausted() && !checked) {
      checked = true;
      checks();
    }
  });
  M().SetPresenter(&last);
  const int code = Run(body);
  // The hook is local to this function, so the fixture's presenter must be back before it goes out
  // of scope.
  M().SetPresenter(&presenter());
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(checked) << "the keys did not run out at a key wait";
}

std::string ProgramTest::Pick(std::string_view name) {
  CatalogueGrid grid;
  BuildCatalogueGrid(grid);
  for (int e = 1; e <= 256; ++e) {
    if (ShortName(grid[e].CNOM) != name) continue;
    std::string keys;
    // The grid has four cells to a row, numbered from 1: e = 7 lies in column 3 of row 2, so two
    // Rights and one Down.
    for (int c = 1; c < (e - 1) % 4 + 1; ++c) keys += " Right";
    for (int r = 1; r < (e - 1) / 4 + 1; ++r) keys += " Down";
    return keys + " Enter ";
  }
  ADD_FAILURE() << "no catalogue product " << name;
  return "";
}

std::string ProgramTest::Row(int y) const { return Text(1, y, kTextCols); }

std::string ProgramTest::Text(int x, int y, int len) const {
  std::string s;
  // Text past the right edge is cut, not wrapped: with 80 columns, x = 78 and len = 10 give three
  // cells.
  for (int i = 0; i < len && x + i <= kTextCols; ++i) s.push_back(static_cast<char>(M().text.cell[y - 1][x + i - 1].ch));
  return ToUtf8(s);
}

std::uint8_t ProgramTest::Attr(int x, int y) const { return M().text.cell[y - 1][x - 1].attr; }

std::string ProgramTest::Screen() const { return HeadlessPresenter::DumpText(M()); }

}  // namespace kx
