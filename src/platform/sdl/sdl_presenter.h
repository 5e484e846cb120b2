// Presenter for interactive use: an SDL2 window showing the screen with
// integer scaling, the keyboard as DOS key codes, the bell and tones as a
// square wave. SDL types stay inside the implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/render.h"

namespace kx {

class SdlPresenter final : public Presenter {
 public:
  // Opens the window; the sound device is opened at the first tone, when the
  // host has one. A window that cannot open is reported (FatalError, code 3)
  // at the first use.
  SdlPresenter();
  ~SdlPresenter() override;
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // Whether a window can be shown: SDL_VIDEODRIVER names a driver that
  // starts, or DISPLAY / WAYLAND_DISPLAY is set and a real display driver
  // starts (SDL's silent fall-back to an invisible driver does not count).
  static bool DisplayAvailable();

  void WaitForKey(Machine& m) override;
  void PollInput(Machine& m) override;
  // Sleeps in poll (the line) and in SDL's event wait (the window) by turns.
  void WaitForInput(Machine& m, int fd, std::uint32_t ms) override;
  std::uint64_t NowMs() override;
  void Delay(std::uint32_t ms) override;
  void Sound(unsigned hz) override;
  void NoSound() override;
  void Bell() override;
  void ScreenChanged(Machine& m) override;
  void ProgramEnds(Machine& m, int code) override;

  bool window_open() const;
  bool audio_open() const;
  std::uint32_t window_id() const;
  // What the window shows now, read back from the renderer at its output size.
  RgbImage ReadBack();

  // Where an image goes in a window: the largest whole scale that fits,
  // centred, the rest of the window black; an image larger than the window
  // is shrunk to fit with its aspect kept (scale 0).
  struct Placement {
    int x = 0, y = 0, w = 0, h = 0, scale = 1;
    bool operator==(const Placement&) const = default;
  };
  static Placement Fit(int window_w, int window_h, int image_w, int image_h);
  // Whole factor of the 640 x 480 window at start: the largest that fits 90 %
  // of the desktop, at least 1.
  static int InitialScale(int desktop_w, int desktop_h);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx
