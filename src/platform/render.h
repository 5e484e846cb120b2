// The screen as the window shows it, as an RGB picture: the text screen
// drawn with the 8 x 16 font (640 x 400), or while graphics is on the
// framebuffer stretched to the monitor aspect of its mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace kx {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
};

// The standard 16-colour palette, 0x00RRGGBB.
std::uint32_t PaletteColour(int index);

// blink_on: whether blinking cells and the cursor are in their visible phase.
RgbImage RenderScreen(const Machine& m, bool blink_on = true);
bool WritePng(const std::string& path, const RgbImage& image);

}  // namespace kx
