/*
 * Turns pointer positions into the byte stream of a pen tablet. DataReady samples the pointer and
 * formats a record, which Receive then hands out byte by byte; a new sample waits until the last
 * record is drained.
 */
#include "platform/mouse_tablet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/system.h"

namespace kx {

bool WindowToPicture(const PicturePlace& p, int mx, int my, int& ix, int& iy) {
  if (p.window_w <= 0 || p.window_h <= 0 || p.w <= 0 || p.h <= 0 || p.image_w <= 0 || p.image_h <= 0) return false;
  const double ox = (mx + 0.5) * p.out_w / p.window_w, oy = (my + 0.5) * p.out_h / p.window_h;
  // Clamping sends a pointer in the border to the nearest edge pixel.
  ix = std::clamp(static_cast<int>(std::floor((ox - p.x) * p.image_w / p.w)), 0, p.image_w - 1);
  iy = std::clamp(static_cast<int>(std::floor((oy - p.y) * p.image_h / p.h)), 0, p.image_h - 1);
  return true;
}

std::string MouseTabletLine::Record(const MouseSample& s) {
  char buf[32];
  // Rows count down but tablet units up: in a 350-row picture, row 0 gives 3490, sent as "+03490".
  const int x = s.x * kMouseTabletUnits, y = (s.height - 1 - s.y) * kMouseTabletUnits;
  std::snprintf(buf, sizeof buf, "%c%+06d%+06d", s.left ? 'D' : 'U', x, y);
  std::string r = buf;
  r.resize(51, ' ');
  return "\r\n" + r;
}

bool MouseTabletLine::DataReady() {
  if (pos_ < pending_.size()) return true;
  const std::uint64_t now = ClockMs();
  if (sampled_ && now - last_ms_ < kMouseRecordMs) return false;
  MouseSample s;
  // A failed sample leaves last_ms_ alone, so the next call tries again at once.
  if (!sample_ || !sample_(s) || s.height <= 0) return false;
  pending_ = Record(s);
  pos_ = 0;
  sampled_ = true;
  last_ms_ = now;
  return true;
}

std::uint8_t MouseTabletLine::Receive() {
  if (!DataReady()) return 0;
  return static_cast<std::uint8_t>(pending_[pos_++]);
}

}  // namespace kx
