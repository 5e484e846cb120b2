#include "platform/sdl/sdl_presenter.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/sdl/sdl_mouse_tablet.h"

namespace kx {
namespace {

constexpr int kFrameMs = 16;        // redraws at most about 60 times a second
constexpr int kBlinkHalfMs = 250;   // cursor and blinking cells: on, then off
constexpr int kAudioRate = 44100;
constexpr Sint16 kAmplitude = 6000;
constexpr unsigned kBellHz = 800;
constexpr int kBellMs = 100;
constexpr int kBaseW = 640, kBaseH = 480;  // every screen is shown at this 4:3 aspect, or scaled to it

// Runs f with standard error sent to /dev/null: the sound library of the host
// writes its own lines there when it finds no sound card.
template <typename F>
void Quietly(F f) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  f();
  if (saved >= 0) {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Scan codes of F1..F10 plain, shifted, with Ctrl and with Alt; F11 and F12 apart.
std::uint8_t FunctionKeyScan(int n, bool shift, bool ctrl, bool alt) {
  if (n <= 10) {
    int base = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
    return static_cast<std::uint8_t>(base + n - 1);
  }
  int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
  return static_cast<std::uint8_t>(base + n - 11);
}

}  // namespace

struct SdlPresenter::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 0, texture_h = 0;
  int shown_w = 0, shown_h = 0;  // the size the texture stands for on a monitor
  std::string open_error;
  bool error_reported = false;

  SDL_AudioDeviceID audio = 0;
  bool audio_tried = false;  // the device is opened at the first tone, once
  int audio_rate = kAudioRate;
  // Guarded by the audio device lock: the callback runs on SDL's audio thread.
  unsigned tone_hz = 0;
  int bell_samples_left = 0;
  double phase = 0;  // fraction of the current square-wave period

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::uint64_t last_draw_ms = 0;
  bool drawn = false;
  // What the last picture was made of: a redraw of the same is skipped.
  bool shown_blink = true;
  Framebuffer shown_fb;
  TextScreen shown_text;
  bool quitting = false;
  Machine* machine = nullptr;      // last machine seen, for redraws during Delay
  std::deque<std::uint8_t> pending;  // keys read from SDL, not yet handed to the machine

  std::uint64_t Now() const {
    auto d = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  bool BlinkOn() const { return (Now() / kBlinkHalfMs) % 2 == 0; }
  Machine& Target() { return machine ? *machine : M(); }

  void Open();
  void OpenAudio();
  static void AudioCallback(void* self, Uint8* stream, int len);

  void ReportOpenFailure();
  void Upload(const RgbImage& img);
  void Compose();
  void Present();
  void Draw(Machine& m);
  void DrawIfDue(Machine& m);
  bool Unchanged(const Machine& m) const;

  void Pump(int timeout_ms);
  void Handle(const SDL_Event& ev);
  void KeyDown(const SDL_Keysym& key);
  void Text(std::string_view utf8);
  void Extended(std::uint8_t scan) {
    pending.push_back(0);
    pending.push_back(scan);
  }
  void Hand(Machine& m) {
    m.keys.insert(m.keys.end(), pending.begin(), pending.end());
    pending.clear();
  }
  void Quit();
  void ToggleFullScreen();
  // bell > 0 rings the bell, bell = 0 stops it, bell < 0 sets the tone to hz.
  void SetTone(unsigned hz, int bell);
  void WaitAtEnd();
};

void SdlPresenter::Impl::Open() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    open_error = SDL_GetError();
    return;
  }
  int scale = 1;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) scale = InitialScale(desktop.w, desktop.h);
  window = SDL_CreateWindow("Kemitrax", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseW * scale,
                            kBaseH * scale, SDL_WINDOW_RESIZABLE);
  if (!window) {
    open_error = SDL_GetError();
    return;
  }
  SDL_SetWindowMinimumSize(window, kBaseW, kBaseH);
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    open_error = SDL_GetError();
    SDL_DestroyWindow(window);
    window = nullptr;
    return;
  }
  SDL_StartTextInput();
}

void SdlPresenter::Impl::OpenAudio() {
  if (audio_tried) return;
  audio_tried = true;
  // No sound device is normal on many hosts: the program then runs silent,
  // without the sound library's complaints on standard error.
  bool ok = false;
  Quietly([&] { ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
  if (!ok) return;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &Impl::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have;
  Quietly([&] { audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
  if (audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  audio_rate = have.freq;
  SDL_PauseAudioDevice(audio, 0);
}

void SdlPresenter::Impl::AudioCallback(void* self, Uint8* stream, int len) {
  auto* p = static_cast<Impl*>(self);
  auto* out = reinterpret_cast<Sint16*>(stream);
  int n = len / static_cast<int>(sizeof(Sint16));
  for (int i = 0; i < n; ++i) {
    unsigned hz = p->tone_hz;
    if (p->bell_samples_left > 0) {
      hz = kBellHz;
      --p->bell_samples_left;
    }
    if (hz == 0) {
      out[i] = 0;
      p->phase = 0;
      continue;
    }
    out[i] = p->phase < 0.5 ? kAmplitude : static_cast<Sint16>(-kAmplitude);
    p->phase += static_cast<double>(hz) / p->audio_rate;
    if (p->phase >= 1.0) p->phase -= static_cast<int>(p->phase);
  }
}

void SdlPresenter::Impl::SetTone(unsigned hz, int bell) {
  // Silence needs no device: a session without a tone never opens one.
  if (!audio && (hz > 0 || bell > 0)) OpenAudio();
  if (!audio) return;
  const int bell_samples = bell > 0 ? audio_rate * kBellMs / 1000 : bell;
  SDL_LockAudioDevice(audio);
  if (bell_samples >= 0) bell_samples_left = bell_samples;
  else tone_hz = std::min<unsigned>(hz, static_cast<unsigned>(audio_rate / 2));
  SDL_UnlockAudioDevice(audio);
}

void SdlPresenter::Impl::ReportOpenFailure() {
  if (error_reported) return;
  error_reported = true;
  FatalError(Cp437("Impossible d'ouvrir la fenêtre du programme : " + open_error), 3);
}

void SdlPresenter::Impl::Upload(const RgbImage& img) {
  if (!texture || texture_w != img.width || texture_h != img.height) {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, img.width,
                                img.height);
    texture_w = texture ? img.width : 0;
    texture_h = texture ? img.height : 0;
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }
  void* raw = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &raw, &pitch) != 0) return;
  for (int y = 0; y < img.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(raw) + static_cast<std::size_t>(y) * pitch);
    const std::uint32_t* src = &img.pixels[static_cast<std::size_t>(y) * img.width];
    for (int x = 0; x < img.width; ++x) row[x] = 0xFF000000u | src[x];
  }
  SDL_UnlockTexture(texture);
}

void SdlPresenter::Impl::Compose() {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (!texture) return;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
  Placement p = Fit(out_w, out_h, shown_w, shown_h);
  SDL_Rect dst{p.x, p.y, p.w, p.h};
  NoteMousePicture(window, out_w, out_h, dst.x, dst.y, dst.w, dst.h, texture_w, texture_h);
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
}

void SdlPresenter::Impl::Present() {
  if (!renderer) return;
  Compose();
  SDL_RenderPresent(renderer);
}

void SdlPresenter::Impl::Draw(Machine& m) {
  if (!renderer || quitting) return;
  RgbImage img = RenderScreen(m, BlinkOn());
  // The text screen (640 x 400 cells) takes the 4:3 aspect of a monitor, as
  // the graphics screens do: switching screens does not move the picture.
  shown_w = img.width;
  shown_h = m.fb.active ? img.height : img.width * 3 / 4;
  Upload(img);
  Present();
  last_draw_ms = Now();
  drawn = true;
  shown_blink = BlinkOn();
  shown_fb = m.fb;
  shown_text = m.text;
}

bool SdlPresenter::Impl::Unchanged(const Machine& m) const {
  const Framebuffer& a = m.fb;
  const Framebuffer& b = shown_fb;
  if (a.active != b.active || a.width != b.width || a.height != b.height || a.colors != b.colors ||
      a.background != b.background || a.cga_palette != b.cga_palette || a.display_w != b.display_w ||
      a.display_h != b.display_h)
    return false;
  if (a.active && a.width > 0 && a.height > 0) return a.pixels == b.pixels;
  const TextScreen& t = m.text;
  const TextScreen& u = shown_text;
  return BlinkOn() == shown_blink && t.cur_x == u.cur_x && t.cur_y == u.cur_y &&
         t.cursor_visible == u.cursor_visible && t.cell == u.cell;
}

void SdlPresenter::Impl::DrawIfDue(Machine& m) {
  if (drawn && Now() - last_draw_ms < static_cast<std::uint64_t>(kFrameMs)) return;
  // Polls of the keyboard come fast during waits on a device: a picture that
  // has not changed is not made again.
  if (drawn && Unchanged(m)) return;
  Draw(m);
}

void SdlPresenter::Impl::Pump(int timeout_ms) {
  if (!window) return;
  SDL_Event ev;
  int got = timeout_ms > 0 ? SDL_WaitEventTimeout(&ev, timeout_ms) : SDL_PollEvent(&ev);
  while (got) {
    Handle(ev);
    got = SDL_PollEvent(&ev);
  }
}

void SdlPresenter::Impl::Handle(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:  // the window's close button, or SIGINT through SDL's handler
      Quit();
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Quit();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          if (!quitting) Present();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      KeyDown(ev.key.keysym);
      break;
    case SDL_TEXTINPUT:
      Text(std::string_view(ev.text.text, strnlen(ev.text.text, sizeof ev.text.text)));
      break;
    default:
      break;
  }
}

void SdlPresenter::Impl::KeyDown(const SDL_Keysym& key) {
  const bool shift = key.mod & KMOD_SHIFT;
  const bool ctrl = key.mod & KMOD_CTRL;
  const bool alt = key.mod & KMOD_ALT;
  const bool num_lock = key.mod & KMOD_NUM;
  const SDL_Keycode k = key.sym;
  if (k >= SDLK_F1 && k <= SDLK_F10) return Extended(FunctionKeyScan(static_cast<int>(k - SDLK_F1) + 1, shift, ctrl, alt));
  if (k == SDLK_F11 && !shift && !ctrl && !alt) return ToggleFullScreen();
  if (k == SDLK_F11 || k == SDLK_F12) return Extended(FunctionKeyScan(k == SDLK_F11 ? 11 : 12, shift, ctrl, alt));
  // With Num Lock on the keypad types digits, which arrive as text events.
  auto keypad = [&](std::uint8_t scan) {
    if (!num_lock) Extended(scan);
  };
  switch (k) {
    case SDLK_UP: return Extended(ctrl ? 141 : scan::UP);
    case SDLK_DOWN: return Extended(ctrl ? 145 : scan::DOWN);
    case SDLK_LEFT: return Extended(ctrl ? 115 : scan::LEFT);
    case SDLK_RIGHT: return Extended(ctrl ? 116 : scan::RIGHT);
    case SDLK_HOME: return Extended(ctrl ? 119 : scan::HOME);
    case SDLK_END: return Extended(ctrl ? 117 : scan::END);
    case SDLK_PAGEUP: return Extended(ctrl ? 132 : scan::PGUP);
    case SDLK_PAGEDOWN: return Extended(ctrl ? 118 : scan::PGDN);
    case SDLK_INSERT: return Extended(scan::INS);
    case SDLK_DELETE: return Extended(scan::DEL);
    case SDLK_KP_7: return keypad(scan::HOME);
    case SDLK_KP_8: return keypad(scan::UP);
    case SDLK_KP_9: return keypad(scan::PGUP);
    case SDLK_KP_4: return keypad(scan::LEFT);
    case SDLK_KP_6: return keypad(scan::RIGHT);
    case SDLK_KP_1: return keypad(scan::END);
    case SDLK_KP_2: return keypad(scan::DOWN);
    case SDLK_KP_3: return keypad(scan::PGDN);
    case SDLK_KP_0: return keypad(scan::INS);
    case SDLK_KP_PERIOD: return keypad(scan::DEL);
    case SDLK_ESCAPE: return pending.push_back(27);
    case SDLK_BACKSPACE: return pending.push_back(8);
    case SDLK_TAB: return shift ? Extended(15) : pending.push_back(9);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt) return ToggleFullScreen();
      return pending.push_back(13);
    case SDLK_PAUSE:
      if (ctrl) Quit();  // Ctrl-Break
      return;
    default:
      break;
  }
  // Control letters make no text event; Ctrl-C ends the program as on DOS.
  if (ctrl && !alt && k >= SDLK_a && k <= SDLK_z) {
    if (k == SDLK_c) return Quit();
    pending.push_back(static_cast<std::uint8_t>(k - SDLK_a + 1));
  }
  // Every other printable key comes as its text event.
}

void SdlPresenter::Impl::Text(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = NextCodePoint(utf8, i);
    if (c < 0x20 || c == 0x7F) continue;
    int b = UnicodeToCp437(c);
    if (b > 0)
      pending.push_back(static_cast<std::uint8_t>(b));
    else
      SetTone(0, 1);  // a letter the code page lacks (oe) is refused with the bell, never typed as another
  }
}

void SdlPresenter::Impl::ToggleFullScreen() {
  if (!window) return;
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (renderer) Present();
}

// The program has ended on a message: the window keeps it until a key is
// pressed or the window is closed. The end is under way, so neither may end
// the program again.
void SdlPresenter::Impl::WaitAtEnd() {
  pending.clear();
  for (;;) {
    SDL_Event ev;
    if (!SDL_WaitEventTimeout(&ev, 250)) continue;
    if (ev.type == SDL_QUIT) return;
    if (ev.type == SDL_WINDOWEVENT) {
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) return;
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          ev.window.event == SDL_WINDOWEVENT_RESIZED)
        Present();
    }
    if (ev.type == SDL_KEYDOWN) {
      const SDL_Keycode k = ev.key.keysym.sym;
      const bool modifier = k == SDLK_LSHIFT || k == SDLK_RSHIFT || k == SDLK_LCTRL || k == SDLK_RCTRL ||
                            k == SDLK_LALT || k == SDLK_RALT || k == SDLK_LGUI || k == SDLK_RGUI;
      if (k == SDLK_F11 || ((ev.key.keysym.mod & KMOD_ALT) && k == SDLK_RETURN)) {
        ToggleFullScreen();
        continue;
      }
      if (!modifier) return;
    }
  }
}

void SdlPresenter::Impl::Quit() {
  if (quitting) return;
  quitting = true;
  SetTone(0, 0);
  if (window) SDL_HideWindow(window);
  pending.clear();
  Halt(0);
}

SdlPresenter::SdlPresenter() : impl_(std::make_unique<Impl>()) { impl_->Open(); }

SdlPresenter::~SdlPresenter() {
  if (impl_->audio) SDL_CloseAudioDevice(impl_->audio);
  if (impl_->texture) SDL_DestroyTexture(impl_->texture);
  if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  SDL_Quit();
}

bool SdlPresenter::DisplayAvailable() {
  const bool asked = EnvSet("SDL_VIDEODRIVER");
  if (!asked && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // Without a reachable display SDL falls back to an invisible driver.
  bool real = asked || (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

void SdlPresenter::WaitForKey(Machine& m) {
  Impl& p = *impl_;
  if (!p.window) {
    p.ReportOpenFailure();
    Halt(3);
  }
  if (p.quitting) Halt(0);  // an exit handler waiting for a key after the window closed
  p.machine = &m;
  p.Pump(0);
  p.Draw(m);  // what the program wrote shows before it blocks
  bool blink = p.BlinkOn();
  while (p.pending.empty()) {
    std::uint64_t now = p.Now();
    int to_toggle = static_cast<int>(kBlinkHalfMs - now % kBlinkHalfMs);
    p.Pump(to_toggle + 1);
    if (p.BlinkOn() != blink) {
      blink = p.BlinkOn();
      p.Draw(m);
    }
  }
  p.Hand(m);
}

void SdlPresenter::PollInput(Machine& m) {
  Impl& p = *impl_;
  if (!p.window) return p.ReportOpenFailure();
  p.machine = &m;
  p.Pump(0);
  p.DrawIfDue(m);
  p.Hand(m);
}

void SdlPresenter::WaitForInput(Machine& m, int fd, std::uint32_t ms) {
  Impl& p = *impl_;
  if (!p.window) return p.ReportOpenFailure();
  if (p.quitting) Halt(0);
  p.machine = &m;
  p.Pump(0);
  p.Hand(m);
  if (!m.keys.empty()) return;
  p.DrawIfDue(m);
  const std::uint64_t deadline = p.Now() + ms;
  for (;;) {
    const std::uint64_t now = p.Now();
    if (now >= deadline) break;
    const int slice = static_cast<int>(std::min<std::uint64_t>(deadline - now, kFrameMs));
    if (fd >= 0) {
      // The line wakes the wait at once; the window is looked at between slices.
      pollfd pf{fd, POLLIN, 0};
      const bool readable = ::poll(&pf, 1, slice) > 0 && (pf.revents & POLLIN);
      p.Pump(0);
      if (readable) break;
    } else {
      p.Pump(slice);
    }
    p.Hand(m);
    if (!m.keys.empty()) break;
    p.DrawIfDue(m);  // a picture not yet shown; nothing when it is the same
  }
  p.Hand(m);
}

std::uint64_t SdlPresenter::NowMs() { return impl_->Now(); }

void SdlPresenter::Delay(std::uint32_t ms) {
  Impl& p = *impl_;
  if (!p.window || p.quitting) return;
  const std::uint64_t deadline = p.Now() + ms;
  for (;;) {
    // Graphics drawing does not announce itself: animations paced by delays
    // show through these redraws.
    p.DrawIfDue(p.Target());
    std::uint64_t now = p.Now();
    if (now >= deadline) break;
    p.Pump(static_cast<int>(std::min<std::uint64_t>(deadline - now, kFrameMs)));
  }
  p.Pump(0);
}

void SdlPresenter::Sound(unsigned hz) { impl_->SetTone(hz, -1); }
void SdlPresenter::NoSound() { impl_->SetTone(0, -1); }
void SdlPresenter::Bell() { impl_->SetTone(0, 1); }

void SdlPresenter::ScreenChanged(Machine& m) {
  Impl& p = *impl_;
  if (!p.window) return p.ReportOpenFailure();
  if (p.quitting) return;
  p.machine = &m;
  if (p.drawn && p.Now() - p.last_draw_ms < static_cast<std::uint64_t>(kFrameMs)) return;
  // Long runs of output also keep the window answering.
  p.Pump(0);
  p.Draw(m);
}

void SdlPresenter::ProgramEnds(Machine& m, int) {
  Impl& p = *impl_;
  if (!p.window || p.quitting) return;
  p.Draw(m);
  if (m.ending_message) p.WaitAtEnd();
  // Let a bell in progress finish, then silence the speaker.
  if (p.audio) {
    for (int i = 0; i < 40; ++i) {
      SDL_LockAudioDevice(p.audio);
      bool ringing = p.bell_samples_left > 0;
      SDL_UnlockAudioDevice(p.audio);
      if (!ringing) break;
      SDL_Delay(5);
    }
    p.SetTone(0, -1);
  }
}

bool SdlPresenter::window_open() const { return impl_->window != nullptr; }
bool SdlPresenter::audio_open() const { return impl_->audio != 0; }
std::uint32_t SdlPresenter::window_id() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

RgbImage SdlPresenter::ReadBack() {
  Impl& p = *impl_;
  RgbImage img;
  if (!p.renderer) return img;
  p.Compose();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(p.renderer, &w, &h);
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h);
  if (SDL_RenderReadPixels(p.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, img.pixels.data(), w * 4) != 0)
    return RgbImage{};
  for (auto& px : img.pixels) px &= 0x00FFFFFF;
  SDL_RenderPresent(p.renderer);
  return img;
}

SdlPresenter::Placement SdlPresenter::Fit(int window_w, int window_h, int image_w, int image_h) {
  Placement p;
  if (image_w <= 0 || image_h <= 0) return p;
  p.scale = std::min(window_w / image_w, window_h / image_h);
  if (p.scale >= 1) {
    p.w = image_w * p.scale;
    p.h = image_h * p.scale;
  } else {
    // Larger than the window: shrunk to fit, keeping its aspect, so that no
    // edge (menu bar, message bar) is lost.
    p.scale = 0;
    if (static_cast<long long>(window_w) * image_h <= static_cast<long long>(window_h) * image_w) {
      p.w = std::max(window_w, 1);
      p.h = std::max(static_cast<int>(static_cast<long long>(image_h) * p.w / image_w), 1);
    } else {
      p.h = std::max(window_h, 1);
      p.w = std::max(static_cast<int>(static_cast<long long>(image_w) * p.h / image_h), 1);
    }
  }
  p.x = (window_w - p.w) / 2;
  p.y = (window_h - p.h) / 2;
  return p;
}

int SdlPresenter::InitialScale(int desktop_w, int desktop_h) {
  return std::max(1, std::min(desktop_w * 9 / 10 / kBaseW, desktop_h * 9 / 10 / kBaseH));
}

}  // namespace kx
