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
  static constexpr std::uint64_t kSilentDeviceMs = 30000;

  // out_dir empty: nothing is written (tests read the screen directly).
  HeadlessPresenter(std::vector<ScriptItem> script, std::string out_dir);

  void WaitForKey(Machine& m) override;
  void PollInput(Machine&) override {}
  // Waiting on a device: bytes on fd end the wait at once (a host device is
  // waited for in real time, at most ms). Otherwise the program is idle and
  // the script goes on: ms of a wait:N are spent on the virtual clock, and
  // the next key arrives, its screen recorded as at a key wait (with a host
  // device only a key after a wait:N spent so, or after kSilentDeviceMs
  // without a byte). When the script is exhausted the run ends, as at a
  // key wait.
  void WaitForInput(Machine& m, int fd, std::uint32_t ms) override;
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
  std::uint32_t waited_ms_ = 0;  // already spent of the wait:N at next_
  bool idle_waited_ = false;     // the last item was a wait:N spent waiting on a device
  std::uint64_t silent_ms_ = 0;  // idle waits in a row without a byte from the device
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
