// The SDL window presenter on SDL's invisible "dummy" video driver: keys
// pushed as SDL events, pictures read back from the renderer, sound written
// by the "disk" audio driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/system.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::uint8_t>;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One input event: a key press, or text typed.
struct Input {
  SDL_Keycode sym = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  const char* text = nullptr;
};
Input Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) { return Input{sym, mod, nullptr}; }
Input Text(const char* utf8) { return Input{SDLK_UNKNOWN, KMOD_NONE, utf8}; }

void Send(const Input& in) {
  SDL_Event ev;
  SDL_zero(ev);
  if (in.text) {
    ev.type = SDL_TEXTINPUT;
    SDL_strlcpy(ev.text.text, in.text, sizeof ev.text.text);
  } else {
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = in.sym;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(in.sym);
    ev.key.keysym.mod = in.mod;
  }
  ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

void SendQuit() {
  SDL_Event ev;
  SDL_zero(ev);
  ev.type = SDL_QUIT;
  SDL_PushEvent(&ev);
}

class Sdl : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("SDL_VIDEODRIVER", "dummy");
    if (!std::getenv("SDL_AUDIODRIVER")) env_.Set("SDL_AUDIODRIVER", "dummy");
    ResetMachine();
    Open();
  }
  void TearDown() override {
    Close();
    ClearExitHandlers();
    ResetMachine();
  }
  void Open() {
    presenter_ = std::make_unique<SdlPresenter>();
    ASSERT_TRUE(presenter_->window_open());
    M().SetPresenter(presenter_.get());
    // Drop the window's own start-up events.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void Close() {
    M().SetPresenter(nullptr);
    presenter_.reset();
  }
  // The keys the presenter hands over for what was sent.
  Codes Deliver(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) Send(in);
    presenter_->PollInput(M());
    Codes got(M().keys.begin(), M().keys.end());
    M().keys.clear();
    return got;
  }
  static std::uint32_t At(const RgbImage& img, int x, int y) {
    return img.pixels[static_cast<std::size_t>(y) * img.width + x];
  }

  EnvGuard env_;
  std::unique_ptr<SdlPresenter> presenter_;
};

// ---- Keys ----

struct KeyCase {
  const char* name;
  std::vector<Input> inputs;
  Codes expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class SdlKeys : public Sdl, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SdlKeys, GiveDosCodes) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Deliver(c.inputs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdlKeys,
    ::testing::Values(
        KeyCase{"up", {Key(SDLK_UP)}, {0, 72}},
        KeyCase{"down", {Key(SDLK_DOWN)}, {0, 80}},
        KeyCase{"left", {Key(SDLK_LEFT)}, {0, 75}},
        KeyCase{"right", {Key(SDLK_RIGHT)}, {0, 77}},
        KeyCase{"home", {Key(SDLK_HOME)}, {0, 71}},
        KeyCase{"end", {Key(SDLK_END)}, {0, 79}},
        KeyCase{"page_up", {Key(SDLK_PAGEUP)}, {0, 73}},
        KeyCase{"page_down", {Key(SDLK_PAGEDOWN)}, {0, 81}},
        KeyCase{"insert", {Key(SDLK_INSERT)}, {0, 82}},
        KeyCase{"delete", {Key(SDLK_DELETE)}, {0, 83}},
        KeyCase{"f1", {Key(SDLK_F1)}, {0, 59}},
        KeyCase{"f10", {Key(SDLK_F10)}, {0, 68}},
        KeyCase{"shift_f1", {Key(SDLK_F1, KMOD_LSHIFT)}, {0, 84}},
        KeyCase{"right_shift_f1", {Key(SDLK_F1, KMOD_RSHIFT)}, {0, 84}},
        KeyCase{"ctrl_f2", {Key(SDLK_F2, KMOD_LCTRL)}, {0, 95}},
        KeyCase{"alt_f3", {Key(SDLK_F3, KMOD_LALT)}, {0, 106}},
        KeyCase{"escape", {Key(SDLK_ESCAPE)}, {27}},
        KeyCase{"backspace", {Key(SDLK_BACKSPACE)}, {8}},
        KeyCase{"enter", {Key(SDLK_RETURN)}, {13}},
        KeyCase{"keypad_enter", {Key(SDLK_KP_ENTER)}, {13}},
        KeyCase{"tab", {Key(SDLK_TAB)}, {9}},
        KeyCase{"shift_tab", {Key(SDLK_TAB, KMOD_LSHIFT)}, {0, 15}},
        KeyCase{"keypad_8_without_num_lock", {Key(SDLK_KP_8)}, {0, 72}},
        KeyCase{"keypad_2_without_num_lock", {Key(SDLK_KP_2)}, {0, 80}},
        KeyCase{"keypad_period_without_num_lock", {Key(SDLK_KP_PERIOD)}, {0, 83}},
        KeyCase{"keypad_2_with_num_lock", {Key(SDLK_KP_2, KMOD_NUM), Text("2")}, {'2'}},
        KeyCase{"letter_with_its_text_once", {Key(SDLK_a), Text("a")}, {'a'}},
        KeyCase{"capital_letter", {Key(SDLK_h, KMOD_LSHIFT), Text("H")}, {'H'}},
        KeyCase{"space_once", {Key(SDLK_SPACE), Text(" ")}, {' '}},
        KeyCase{"digit_once", {Key(SDLK_5), Text("5")}, {'5'}},
        KeyCase{"e_acute", {Text("é")}, {0x82}},
        KeyCase{"french_letters", {Text("àçèêù")}, {0x85, 0x87, 0x8A, 0x88, 0x97}},
        KeyCase{"e_acute_with_its_key", {Key(SDLK_UNKNOWN), Text("é")}, {0x82}},
        KeyCase{"outside_cp437_dropped", {Text("€"), Text("x")}, {'x'}},
        KeyCase{"ctrl_letter", {Key(SDLK_a, KMOD_LCTRL)}, {1}},
        KeyCase{"modifier_alone", {Key(SDLK_LSHIFT, KMOD_LSHIFT)}, {}},
        KeyCase{"order_kept", {Key(SDLK_UP), Text("z"), Key(SDLK_RETURN)}, {0, 72, 'z', 13}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Sdl, ReadKeyGetsAnExtendedKeyAsTwoCodes) {
  Send(Key(SDLK_F1, KMOD_LSHIFT));
  EXPECT_EQ(ReadKey(), 0);
  // The scan code is already waiting, as the program's key reader expects.
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 84);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Sdl, KeysTypedDuringADelayAreKept) {
  std::uint64_t before = presenter_->NowMs();
  Send(Key(SDLK_UP));
  Send(Text("é"));
  Delay(20);
  EXPECT_GE(presenter_->NowMs(), before + 20);
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_EQ(static_cast<std::uint8_t>(ReadKey()), 0x82);
}

// ---- Quitting ----

struct QuitCase {
  const char* name;
  std::vector<Input> keys;  // empty: an SDL quit event
  bool window_close = false;
  bool sigint = false;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class SdlQuit : public Sdl, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(SdlQuit, EndsTheProgramThroughItsExitHandlers) {
  const QuitCase& c = GetParam();
  int handler_runs = 0;
  bool went_on = false;
  int code = RunProgram([&] {
    AddExitHandler([&] { ++handler_runs; });
    if (c.sigint) {
      std::raise(SIGINT);  // SDL turns it into a quit event
    } else if (c.window_close) {
      SDL_Event ev;
      SDL_zero(ev);
      ev.type = SDL_WINDOWEVENT;
      ev.window.event = SDL_WINDOWEVENT_CLOSE;
      ev.window.windowID = presenter_->window_id();
      SDL_PushEvent(&ev);
    } else if (c.keys.empty()) {
      SendQuit();
    } else {
      for (const Input& in : c.keys) Send(in);
    }
    ReadKey();
    went_on = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(handler_runs, 1);
  EXPECT_FALSE(went_on);
}

INSTANTIATE_TEST_SUITE_P(Cases, SdlQuit,
                         ::testing::Values(QuitCase{"quit_event", {}, false, false},
                                           QuitCase{"window_close", {}, true, false},
                                           QuitCase{"ctrl_c", {Key(SDLK_c, KMOD_LCTRL)}, false, false},
                                           QuitCase{"ctrl_break", {Key(SDLK_PAUSE, KMOD_RCTRL)}, false, false},
                                           QuitCase{"sigint", {}, false, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST_F(Sdl, QuitDuringADelayEndsTheProgram) {
  bool went_on = false;
  int code = RunProgram([&] {
    SendQuit();
    Delay(50);
    went_on = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(went_on);
}

TEST_F(Sdl, AnExitHandlerWaitingForAKeyAfterQuitDoesNotHang) {
  int code = RunProgram([&] {
    AddExitHandler([] { ReadKey(); });
    SendQuit();
    ReadKey();
  });
  EXPECT_EQ(code, 0);
}

// ---- Pictures ----

TEST(SdlFit, LargestWholeScaleCentredOrShrunkToFit) {
  struct Case {
    int win_w, win_h, img_w, img_h;
    SdlPresenter::Placement want;
  };
  const Case cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480, 1}},
      {640, 480, 640, 400, {0, 40, 640, 400, 1}},
      {1920, 1080, 640, 480, {320, 60, 1280, 960, 2}},
      {1920, 1080, 640, 400, {320, 140, 1280, 800, 2}},
      {1279, 2000, 640, 480, {319, 760, 640, 480, 1}},  // one pixel short of scale 2
      {2560, 1440, 640, 400, {320, 120, 1920, 1200, 3}},
      // Larger than the window: shrunk with the aspect kept, no edge lost.
      {600, 300, 640, 400, {60, 0, 480, 300, 0}},
      {640, 480, 720, 540, {0, 0, 640, 480, 0}},      // Hercules in the smallest window
      {640, 480, 1024, 768, {0, 0, 640, 480, 0}},
      {800, 480, 1024, 768, {80, 0, 640, 480, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SdlPresenter::Fit(c.win_w, c.win_h, c.img_w, c.img_h), c.want)
        << c.win_w << "x" << c.win_h << " for " << c.img_w << "x" << c.img_h;
}

TEST(SdlWindow, OpensAtTheLargestWholeFactorFittingTheDesktop) {
  struct Case {
    int w, h, scale;
  } cases[] = {{1920, 1080, 2}, {1366, 768, 1}, {2560, 1440, 2}, {3840, 2160, 4}, {800, 600, 1}, {640, 480, 1}};
  for (const Case& c : cases) EXPECT_EQ(SdlPresenter::InitialScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST_F(Sdl, TextScreenTakesTheAspectOfTheGraphicsScreen) {
  // The 640 x 400 text screen fills the 640 x 480 window as a 4:3 graphics
  // screen does: switching screens does not move the picture.
  M().text.cursor_visible = false;
  M().text.cell[0][0] = TextCell{0xDB, 0x0C};   // light red block, top left
  M().text.cell[24][79] = TextCell{0xDB, 0x0A};  // light green block, bottom right
  presenter_->ScreenChanged(M());
  RgbImage shot = presenter_->ReadBack();
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  EXPECT_EQ(At(shot, 0, 0), 0xFF5555u);
  EXPECT_EQ(At(shot, 7, 18), 0xFF5555u);  // 16 lines of the cell stretched to 19
  EXPECT_EQ(At(shot, 8, 0), 0x000000u);
  EXPECT_EQ(At(shot, 639, 479), 0x55FF55u);
  EXPECT_EQ(At(shot, 632, 461), 0x55FF55u);
}

TEST_F(Sdl, ResizedWindowScalesByWholeFactors) {
  M().text.cursor_visible = false;
  M().text.cell[0][0] = TextCell{0xDB, 0x0E};  // yellow block
  presenter_->ScreenChanged(M());
  SDL_SetWindowSize(SDL_GetWindowFromID(presenter_->window_id()), 1400, 1000);
  presenter_->PollInput(M());
  RgbImage shot = presenter_->ReadBack();
  ASSERT_EQ(shot.width, 1400);
  ASSERT_EQ(shot.height, 1000);
  // Scale 2 of 640 x 480, centred: the screen covers (60, 20) - (1339, 979).
  EXPECT_EQ(At(shot, 60, 20), 0xFFFF55u);
  EXPECT_EQ(At(shot, 59, 20), 0x000000u);
  EXPECT_EQ(At(shot, 60, 19), 0x000000u);
  EXPECT_EQ(At(shot, 60 + 15, 20 + 37), 0xFFFF55u);
  EXPECT_EQ(At(shot, 60 + 16, 20), 0x000000u);
}

TEST_F(Sdl, WaitingForAKeyShowsTheLatestScreen) {
  M().text.cursor_visible = false;
  M().text.cell[0][0] = TextCell{0xDB, 0x0A};
  presenter_->ScreenChanged(M());
  // A change right after a redraw may wait; it must show before the key wait.
  M().text.cell[0][0] = TextCell{0xDB, 0x09};
  presenter_->ScreenChanged(M());
  Send(Key(SDLK_ESCAPE));
  presenter_->WaitForKey(M());
  EXPECT_EQ(M().keys, (std::deque<std::uint8_t>{27}));
  RgbImage shot = presenter_->ReadBack();
  SdlPresenter::Placement p = SdlPresenter::Fit(shot.width, shot.height, 640, 480);
  EXPECT_EQ(At(shot, p.x + 1, p.y + 1), 0x5555FFu);
}

TEST_F(Sdl, GraphicsScreenIsShownAtItsMonitorAspect) {
  Framebuffer& fb = M().fb;
  fb.width = 640;
  fb.height = 350;
  fb.display_w = 640;
  fb.display_h = 480;
  fb.active = true;
  fb.pixels.assign(640 * 350, 0);
  fb.at(0, 0) = 4;
  fb.at(639, 349) = 2;
  presenter_->ScreenChanged(M());
  RgbImage shot = presenter_->ReadBack();
  SdlPresenter::Placement p = SdlPresenter::Fit(shot.width, shot.height, 640, 480);
  EXPECT_EQ(At(shot, p.x, p.y), 0xAA0000u);
  EXPECT_EQ(At(shot, p.x + p.w - 1, p.y + p.h - 1), 0x00AA00u);
  EXPECT_EQ(At(shot, p.x + 1, p.y + 1), 0x000000u);
}

TEST_F(Sdl, ScreensLargerThanTheWindowKeepTheirEdges) {
  // Hercules is shown at 720 x 540 and 1024 x 768 modes at their size: in
  // the 640 x 480 window both shrink, and the far corners stay in sight.
  struct Case {
    int width, height, display_w, display_h;
  } cases[] = {{720, 348, 720, 540}, {1024, 768, 1024, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Framebuffer& fb = M().fb;
    fb.width = c.width;
    fb.height = c.height;
    fb.display_w = c.display_w;
    fb.display_h = c.display_h;
    fb.colors = 16;
    fb.active = true;
    fb.pixels.assign(static_cast<std::size_t>(c.width) * c.height, 0);
    for (int x = 0; x < c.width; ++x) fb.at(x, c.height - 1) = 14;  // bottom line: the message bar
    for (int y = 0; y < c.height; ++y) fb.at(c.width - 1, y) = 12;   // right edge
    SDL_Delay(20);  // past the frame limit: the change is drawn at once
    presenter_->ScreenChanged(M());
    RgbImage shot = presenter_->ReadBack();
    ASSERT_EQ(shot.width, 640);
    SdlPresenter::Placement p = SdlPresenter::Fit(shot.width, shot.height, c.display_w, c.display_h);
    ASSERT_EQ(p.scale, 0);
    EXPECT_EQ(At(shot, p.x + p.w / 2, p.y + p.h - 1), 0xFFFF55u);
    EXPECT_EQ(At(shot, p.x + p.w - 1, p.y + p.h / 2), 0xFF5555u);
  }
}

TEST_F(Sdl, F11AndAltEnterToggleFullScreen) {
  SDL_Window* w = SDL_GetWindowFromID(presenter_->window_id());
  const std::vector<Input> keys[] = {{Key(SDLK_F11)}, {Key(SDLK_RETURN, KMOD_LALT)}};
  for (const auto& key : keys) {
    const bool before = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(Deliver(key), Codes{}) << "no key for the program";
    const bool after = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_NE(before, after);
    Deliver(key);
    EXPECT_EQ(static_cast<bool>(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP), before);
  }
  EXPECT_EQ(Deliver({Key(SDLK_F11, KMOD_LSHIFT)}), (Codes{0, 135})) << "shift-F11 is a key of the program";
}

// A program that ends on a message (a missing data file) keeps it in the
// window until a key or the close button; a plain end does not wait.
TEST_F(Sdl, AnEndingMessageStaysUntilAKeyOrTheCloseButton) {
  struct Case {
    const char* what;
    bool message;
    bool close_button;  // else a key
    bool waits;
  } cases[] = {{"message, key", true, false, true},
               {"message, close button", true, true, true},
               {"plain end", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The user answers once the message is up: the exit handlers run just
    // before the window is told of the end.
    auto answer = [&] {
      if (c.close_button) {
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = SDL_WINDOWEVENT_CLOSE;
        ev.window.windowID = presenter_->window_id();
        SDL_PushEvent(&ev);
      } else {
        Send(Key(SDLK_SPACE));
      }
    };
    const int code = RunProgram([&] {
      AddExitHandler(answer);
      if (c.message) FatalError("Fichier PKS.FIC absent", 2);
    });
    EXPECT_EQ(code, c.message ? 2 : 0) << "the exit code is the program's";
    SDL_PumpEvents();
    EXPECT_EQ(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT), !c.waits) << "the key was taken by the wait";
    M().ending_message = false;
  }
}

TEST_F(Sdl, GraphicsDrawnDuringADelayShows) {
  Framebuffer& fb = M().fb;
  fb.width = 640;
  fb.height = 480;
  fb.active = true;
  fb.pixels.assign(640 * 480, 0);
  presenter_->ScreenChanged(M());
  // Drawing primitives do not call ScreenChanged; an animation paced by
  // Delay must still be seen.
  fb.at(0, 0) = 14;
  Delay(40);
  RgbImage shot = presenter_->ReadBack();
  SdlPresenter::Placement p = SdlPresenter::Fit(shot.width, shot.height, 640, 480);
  EXPECT_EQ(At(shot, p.x, p.y), 0xFFFF55u);
}

TEST(SdlNoWindow, ReportedAtFirstUseAndFatal) {
  EnvGuard env;
  env.Set("SDL_VIDEODRIVER", "no_such_driver");
  ResetMachine();
  {
    SdlPresenter presenter;
    EXPECT_FALSE(presenter.window_open());
    M().SetPresenter(&presenter);
    bool went_on = false;
    int code = RunProgram([&] {
      ReadKey();
      went_on = true;
    });
    M().SetPresenter(nullptr);
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(went_on);
    std::string row;
    for (const TextCell& c : M().text.cell[0]) row.push_back(static_cast<char>(c.ch));
    EXPECT_NE(row.find("Impossible d'ouvrir la fen"), std::string::npos) << row;
  }
  ResetMachine();
}

// ---- Sound ----

class SdlSound : public Sdl {
 protected:
  void SetUp() override {
    file_ = fs::path(::testing::TempDir()) /
            (std::string("kx_sound_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    fs::remove(file_);
    env_.Set("SDL_AUDIODRIVER", "disk");
    env_.Set("SDL_DISKAUDIOFILE", file_.c_str());
    Sdl::SetUp();
  }
  // The device opens at the first tone; without it the test is skipped.
  [[nodiscard]] bool HasDevice() const { return presenter_->audio_open(); }
  void TearDown() override {
    Sdl::TearDown();
    fs::remove(file_);
  }
  // The sounding stretch of the written samples: its length and number of
  // sign changes.
  struct Tone {
    std::size_t samples = 0;
    int sign_changes = 0;
  };
  // The disk driver writes at the pace of real time: on a loaded machine
  // its thread may lag behind the delays, so wait (boundedly) until the
  // file holds what the tone needs before closing the device.
  void WaitForSamples(std::uintmax_t samples) {
    for (int k = 0; k < 250; ++k) {
      std::error_code ec;
      if (fs::exists(file_, ec) && fs::file_size(file_, ec) / 2 >= samples) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Tone FirstTone() {
    Close();  // closing the device finishes the file
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s(raw.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                       static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
    Tone t;
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    std::size_t begin = i;
    for (; i < s.size() && s[i] != 0; ++i)
      if (i > begin && (s[i] > 0) != (s[i - 1] > 0)) ++t.sign_changes;
    t.samples = i - begin;
    return t;
  }
  fs::path file_;
};

TEST_F(SdlSound, BellIsATenthOfASecondAt800Hz) {
  EXPECT_FALSE(presenter_->audio_open()) << "no device before the first tone";
  presenter_->Bell();
  if (!HasDevice()) GTEST_SKIP() << "the disk audio driver is not available";
  presenter_->Delay(300);
  WaitForSamples(4410 + 4096);
  Tone t = FirstTone();
  EXPECT_EQ(t.samples, 4410u);  // 100 ms at 44100 samples a second
  // 80 periods, two sign changes each (the last one ends in silence).
  EXPECT_GE(t.sign_changes, 158);
  EXPECT_LE(t.sign_changes, 160);
}

TEST_F(SdlSound, SoundPlaysItsFrequencyUntilNoSound) {
  presenter_->NoSound();
  EXPECT_FALSE(presenter_->audio_open()) << "silence needs no device";
  presenter_->Sound(1000);
  if (!HasDevice()) GTEST_SKIP() << "the disk audio driver is not available";
  presenter_->Delay(200);
  presenter_->NoSound();
  presenter_->Delay(100);
  WaitForSamples(8820 + 4096);
  Tone t = FirstTone();
  // How long the tone lasted depends on the audio thread keeping up with
  // the wall clock; its frequency does not.
  ASSERT_GT(t.samples, 441u);
  double hz = t.sign_changes / 2.0 / (static_cast<double>(t.samples) / 44100.0);
  EXPECT_NEAR(hz, 1000.0, 20.0);
}

TEST_F(Sdl, NoSoundDeviceIsSilentlyAccepted) {
  Close();
  env_.Set("SDL_AUDIODRIVER", "no_such_driver");
  Open();
  EXPECT_FALSE(presenter_->audio_open());
  presenter_->Bell();
  presenter_->Sound(440);
  presenter_->NoSound();
  EXPECT_EQ(Deliver({Key(SDLK_UP)}), (Codes{0, 72}));
}

// ---- Whether a window can open ----

TEST(SdlDisplay, AvailableOnlyWithARealOrRequestedDriver) {
  struct Case {
    const char* name;
    const char* video_driver;
    const char* display;
    const char* wayland;
    bool expected;
  };
  const Case cases[] = {
      {"requested dummy driver", "dummy", nullptr, nullptr, true},
      {"no display at all", nullptr, nullptr, nullptr, false},
      {"empty variables", "", "", "", false},
      // No X server answers there: SDL would fall back to an invisible driver.
      {"unreachable X display", nullptr, ":97", nullptr, false},
      {"requested driver that cannot start", "no_such_driver", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.Set("SDL_VIDEODRIVER", c.video_driver);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(SdlPresenter::DisplayAvailable(), c.expected) << c.name;
  }
  SDL_Quit();
}

}  // namespace
}  // namespace kx
