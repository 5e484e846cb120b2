// Base fixture of the tests: every test starts from the zeroed state of a
// fresh run, on a headless machine whose keys come from a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frame/state.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"

namespace kx {

// Passes everything to another presenter, first calling before_wait at each
// key wait with the screen as it is (sessions check or keep screens there).
class WaitHook final : public Presenter {
 public:
  WaitHook(Presenter& inner, std::function<void(Machine&)> before_wait)
      : inner_(inner), before_wait_(std::move(before_wait)) {}

  void WaitForKey(Machine& m) override {
    before_wait_(m);
    inner_.WaitForKey(m);
  }
  void PollInput(Machine& m) override { inner_.PollInput(m); }
  // A run that ends in a wait on a device ends at its last screen too.
  void WaitForInput(Machine& m, int fd, std::uint32_t ms) override {
    try {
      inner_.WaitForInput(m, fd, ms);
    } catch (const ProgramExit&) {
      before_wait_(m);
      throw;
    }
  }
  std::uint64_t NowMs() override { return inner_.NowMs(); }
  void Delay(std::uint32_t ms) override { inner_.Delay(ms); }
  void Sound(unsigned hz) override { inner_.Sound(hz); }
  void NoSound() override { inner_.NoSound(); }
  void Bell() override { inner_.Bell(); }
  void ScreenChanged(Machine& m) override { inner_.ScreenChanged(m); }
  void ProgramEnds(Machine& m, int code) override { inner_.ProgramEnds(m, code); }

 private:
  Presenter& inner_;
  std::function<void(Machine&)> before_wait_;
};

// What a shell command writes on its standard output (a tool of the
// system: pdftotext, hp2xx, ...).
std::string CommandOutput(const std::string& command);

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Appends keys in the script language ("12" Enter Esc Up ...); fails the
  // test on a bad script.
  void Keys(std::string_view script);
  // Runs body as the program would: returns the exit code (0 when body
  // returns, or when the keys run out while it waits for one).
  int Run(const std::function<void()>& body);
  // The program's start sequence up to the main menu (data files of the build).
  void StartUp();
  // Back to the state before the program ran (zeroed state, fresh machine,
  // installed in the build directory) for a second run within one test.
  void Restart();

  // Screen reading, 1-based columns and rows.
  std::string Row(int y) const;                       // the 80 cells of row y as UTF-8
  std::string Text(int x, int y, int len) const;      // len cells from (x, y) as UTF-8
  std::uint8_t Attr(int x, int y) const;
  std::string Screen() const;                         // full text dump

  // Graphics opened (detected VGA 640 x 480) as a sweep leaves it: whole
  // screen window, standard world, axis titles; no exit handler closes it
  // when a run ends, so the screen outlives each run of a test.
  void OpenTestGraph();

  // Picker keys from its first cell to the catalogue product `name`, then
  // Enter (the grid is read from the installed catalogue).
  static std::string Pick(std::string_view name);
  // Keys from the main menu to the conditions editor of the classroom
  // titration: ethanoic acid 0.1 mol/l (10 ml) by sodium hydroxide
  // 0.1 mol/l up to 20 ml, the definition accepted.
  static std::string EthanoicAcidByNaOH();
  // The same through the conditions and the curve choice (pH against v):
  // the sweep runs and the simulation graph menu waits.
  static std::string EthanoicAcidPhCurve() { return EthanoicAcidByNaOH() + " Enter Enter Enter"; }

  // Runs body on keys; checks runs once, at the key wait where the keys
  // run out, on the screen as it is then. Expects exit code 0 and the
  // checks to have run.
  void RunToTheEnd(const std::string& keys, const std::function<void()>& body, const std::function<void()>& checks);

  HeadlessPresenter& presenter() { return *presenter_; }

 private:
  std::unique_ptr<HeadlessPresenter> presenter_;
};

}  // namespace kx
