// The emulated PC: text screen, graphics framebuffer, keyboard queue and the
// presenter that shows them and delivers keys. One instance, reset by tests.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const TextCell&) const = default;
};

constexpr int kTextCols = 80;
constexpr int kTextRows = 25;

struct TextScreen {
  std::array<std::array<TextCell, kTextCols>, kTextRows> cell{};  // [row 0..24][col 0..79]
  // Window, absolute 1-based screen coordinates.
  int win_x1 = 1, win_y1 = 1, win_x2 = kTextCols, win_y2 = kTextRows;
  // Cursor, absolute 1-based screen coordinates.
  int cur_x = 1, cur_y = 1;
  std::uint8_t attr = 0x07;
  bool cursor_visible = true;
};

// Indexed-colour picture of the graphics screen. Pixel values are palette
// indices 0..colors-1; `active` is true while the screen is in graphics mode.
struct Framebuffer {
  int width = 0;
  int height = 0;
  int colors = 16;
  std::vector<std::uint8_t> pixels;  // width * height
  bool active = false;
  // Colour shown for pixel value 0 (the adapter's background register).
  std::uint8_t background = 0;
  // Four-colour modes of CGA, MCGA and AT&T 400: palette C0..C3 that pixel
  // values 1..3 show; -1 in every other mode.
  int cga_palette = -1;
  // Aspect a monitor would show: the picture is stretched to display_w x display_h.
  int display_w = 640;
  int display_h = 480;
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class Machine;

// How the machine meets the host: a window, or a script and a folder of
// recorded screens. Chosen once at start.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // The program blocks for a key and the queue is empty: put at least one
  // key into m.keys, or end the program (Halt) when no input will come.
  virtual void WaitForKey(Machine& m) = 0;
  // Non-blocking look for input (KeyPressed).
  virtual void PollInput(Machine& m) = 0;
  // The program has nothing to do until a key comes or the host file
  // descriptor fd (-1 for none) has bytes to read: wait for the first, at
  // most ms of this presenter's clock. A presenter without a better way
  // looks for keys and delays.
  virtual void WaitForInput(Machine& m, int fd, std::uint32_t ms);
  // Milliseconds since start (virtual in the headless presenter).
  virtual std::uint64_t NowMs() = 0;
  virtual void Delay(std::uint32_t ms) = 0;
  virtual void Sound(unsigned hz) = 0;
  virtual void NoSound() = 0;
  virtual void Bell() = 0;
  // The screen changed; a window may redraw (it may rate-limit).
  virtual void ScreenChanged(Machine&) {}
  // The program is ending with this exit code; last chance to show or record.
  virtual void ProgramEnds(Machine&, int /*code*/) {}
};

// Presenter used when none is installed: no keys ever (the program ends at
// its first key wait), no sound, a clock that only delays advance.
class NullPresenter final : public Presenter {
 public:
  void WaitForKey(Machine& m) override;
  void PollInput(Machine&) override {}
  std::uint64_t NowMs() override { return now_ms_; }
  void Delay(std::uint32_t ms) override { now_ms_ += ms; }
  void Sound(unsigned) override {}
  void NoSound() override {}
  void Bell() override {}

 private:
  std::uint64_t now_ms_ = 0;
};

class Machine {
 public:
  TextScreen text;
  Framebuffer fb;
  std::deque<std::uint8_t> keys;  // DOS key codes; an extended key is 0 then its scan code
  std::string program_path;       // full path of the running program
  // Host directory of each drive letter A..Z ("" = the current directory).
  std::array<std::string, 26> drive_dirs{};
  // Fault injection for the file layer's writes: given the host path about
  // to be written, synced or renamed, true makes that step fail as a full
  // disk would (ENOSPC).
  std::function<bool(const std::string&)> write_fault;
  // Console output while graphics is on goes here (BIOS teletype on the graphics screen).
  std::function<void(std::uint8_t)> graphics_teletype;

  Presenter* installed = nullptr;  // not owned; null means NullPresenter
  // The program ends on a message for the user (a missing data file, a bad
  // configuration): a window keeps it on the screen until a key.
  bool ending_message = false;

  Presenter& presenter() { return installed ? *installed : null_; }
  void SetPresenter(Presenter* p) { installed = p; }

 private:
  NullPresenter null_;
};

// The one machine of the program.
Machine& M();
// Fresh machine (screen cleared, no keys); the presenter stays installed.
void ResetMachine();

// Ends the program: runs the exit handlers (last registered first), tells the
// presenter, and unwinds to RunProgram's caller by throwing ProgramExit.
// Built with KX_WASI (the browser build, which has no exceptions) it
// ends the process instead, and RunProgram returns only when body returns.
struct ProgramExit {
  int code;
};
[[noreturn]] void Halt(int code);
// A fatal end with a message (CP437) shown on the text screen and written
// to standard error; used for unreadable data files and the like.
[[noreturn]] void FatalError(std::string_view cp437_message, int code);
void AddExitHandler(std::function<void()> handler);
void ClearExitHandlers();

// Runs body as a program: returns its exit code (0 when body returns).
int RunProgram(const std::function<void()>& body);

}  // namespace kx
