// Presenter for scripted runs: keys from a script, a virtual clock, and the
// screen recorded as text (and on request PNG) each time the program waits
// for a key and once more when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace kx {

// One scripted input: a key code sequence (one key, or the characters of a
// string), a clock advance, or a request for a picture of the next screen.
struct ScriptItem {
  enum class Kind { Keys, Wait, Png } kind = Kind::Keys;
  std::vector<std::uint8_t> keys;
  std::uint32_t wait_ms = 0;
};

// Parses the script language: "text" types its characters (UTF-8 to CP437),
// Enter Esc Tab Backspace Up Down Left Right Home End PgUp PgDn Ins Del F1
// ShiftF1 are keys, wait:MS advances the clock, png asks for a picture,
// # comments to the end of the line. A bad token gives false and a message.
bool ParseScript(const std::string& text, std::vector<ScriptItem>& items, std::string& error);

class HeadlessPresenter final : public Presenter {
 public:
  // out_dir empty: nothing is written (tests read the screen directly).
  HeadlessPresenter(std::vector<ScriptItem> script, std::string out_dir);

  void WaitForKey(Machine& m) override;
  void PollInput(Machine&) override {}
  std::uint64_t NowMs() override { return now_ms_; }
  void Delay(std::uint32_t ms) override { now_ms_ += ms; }
  void Sound(unsigned hz) override { tone_hz_ = hz; }
  void NoSound() override { tone_hz_ = 0; }
  void Bell() override { ++bells_; }
  void ProgramEnds(Machine& m, int code) override;

  // Appends keys to the script (tests).
  void AddKeys(const std::vector<std::uint8_t>& keys);
  void AddScript(const std::vector<ScriptItem>& items);

  int screens_written() const { return screen_no_; }
  int bells() const { return bells_; }
  unsigned tone_hz() const { return tone_hz_; }
  int key_waits() const { return key_waits_; }
  bool script_exhausted() const { return next_ >= script_.size(); }
  // Text dump of the screen: 25 rows UTF-8, blank line, 25 rows of attributes in hex.
  static std::string DumpText(const Machine& m);

 private:
  void Record(Machine& m);

  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  std::string out_dir_;
  std::uint64_t now_ms_ = 0;
  unsigned tone_hz_ = 0;
  int bells_ = 0;
  int screen_no_ = 0;
  int key_waits_ = 0;
  bool png_next_ = false;
  bool ended_ = false;
};

}  // namespace kx
