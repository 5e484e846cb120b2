// A digitising tablet made of the mouse over the program's window: the
// pointer's place on the screen picture gives the pen's position in tablet
// units, the left button is the pen's button. Records come as a tablet in
// stream mode sends them, one every few milliseconds while asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/serial.h"

namespace kx {

struct MouseSample {
  int x = 0, y = 0;       // pixel of the screen picture under the pointer (clamped to it)
  int height = 0;         // rows of the picture
  bool left = false;      // left button held
};

// Where a window shows the screen picture: window size in points, output
// size in pixels (they differ on high-density screens), the picture's
// rectangle in output pixels and the picture's own size.
struct PicturePlace {
  int window_w = 0, window_h = 0;
  int out_w = 0, out_h = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int image_w = 0, image_h = 0;
};
// The picture's pixel under window point (mx, my), clamped to the picture;
// false when the place is empty.
bool WindowToPicture(const PicturePlace& p, int mx, int my, int& ix, int& iy);

// Tablet units per pixel of the screen picture; y grows upwards.
constexpr int kMouseTabletUnits = 10;
constexpr std::uint32_t kMouseRecordMs = 5;

class MouseTabletLine final : public SerialLine {
 public:
  // sample: the pointer now, false while there is no picture to point at.
  explicit MouseTabletLine(std::function<bool(MouseSample&)> sample) : sample_(std::move(sample)) {}

  void Init(std::uint8_t) override {}
  bool TransmitterReady() override { return true; }
  void SetDtrRts(bool) override {}
  bool CtsDsr() override { return true; }
  void Send(std::uint8_t) override {}  // the tablet takes no commands
  bool DataReady() override;
  std::uint8_t Receive() override;
  std::string Describe() const override { return "mouse"; }

  // The record of one sample.
  static std::string Record(const MouseSample& s);

 private:
  std::function<bool(MouseSample&)> sample_;
  std::string pending_;
  std::size_t pos_ = 0;
  bool sampled_ = false;
  std::uint64_t last_ms_ = 0;
};

}  // namespace kx
