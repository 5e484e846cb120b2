// Presenter for the browser build: the program runs on the page's thread;
// the page shows the pictures it is handed and queues the keys. A key wait
// or a delay pauses the module and returns to the page's event loop (see
// web/program.js, which meets the imports this calls).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace kx {

// One key item as the page sends it: the kind in the top byte, the value below.
namespace web_key {
constexpr std::uint32_t kChar = 0;      // a Unicode character, converted to CP437
constexpr std::uint32_t kByte = 1;      // a DOS key code as it stands (Enter, Esc, Ctrl letters)
constexpr std::uint32_t kExtended = 2;  // an extended key: 0, then this scan code
constexpr std::uint32_t kTap = 3;       // a tap on the text screen: row << 8 | column, from 0
// Appends the DOS codes of item to keys; characters CP437 lacks are dropped.
void Decode(std::uint32_t item, std::vector<std::uint8_t>& keys);
// The keys that pick the cell of the menu bar on the top row at column col
// (arrows from the highlighted cell, then Enter); none when the top of the
// screen is no menu bar or the tap is on no cell.
void TapMenuBar(const TextScreen& text, int row, int col, std::vector<std::uint8_t>& keys);
}  // namespace web_key

class WebPresenter final : public Presenter {
 public:
  WebPresenter();
  void WaitForKey(Machine& m) override;
  void PollInput(Machine& m) override;
  std::uint64_t NowMs() override;
  void Delay(std::uint32_t ms) override;
  void Sound(unsigned hz) override;
  void NoSound() override;
  void Bell() override;
  void ScreenChanged(Machine& m) override;
  void ProgramEnds(Machine& m, int code) override;

 private:
  bool BlinkOn();
  void Draw(Machine& m);
  void DrawIfDue(Machine& m);
  bool Take(Machine& m, int timeout_ms);  // true when keys arrived

  std::vector<std::uint8_t> rgba_;
  std::uint64_t last_draw_ms_ = 0;
  std::uint64_t blink_start_ms_ = 0;
  bool drawn_ = false;
  Machine* machine_ = nullptr;
};

}  // namespace kx
