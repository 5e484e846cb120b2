// Tablet records as they arrive on the serial line: any bytes are cut into
// records without reading outside them, and a calibration from any three valid points is
// refused or maps them to finite world units.
#include <cmath>
#include <vector>

#include "experiment/tablet.h"
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TabletRecordReader reader;
  std::vector<TabletRecord> valid;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == 26) continue;  // the device's "nothing yet"
    if (!reader.Feed(c)) continue;
    const TabletRecord& r = reader.record();
    if (!r.valid) continue;
    valid.push_back(r);
  }
  if (valid.size() >= 3) {
    TabletCalibration cal;
    if (cal.SetXAxis(valid[0].x, valid[0].y, valid[1].x, valid[1].y, 10) && cal.SetYAxis(valid[2].x, valid[2].y, 14)) {
      for (const TabletRecord& r : valid) {
        double x = 0, y = 0, wx = 0, wy = 0;
        cal.Map(r.x, r.y, x, y);
        TabletWorld(x, y, 0, 10, 0, 14, wx, wy);
        if (!std::isfinite(wx) || !std::isfinite(wy)) fuzz::Broken("calibrated point not finite");
        TabletZoneAt(wx, wy);
      }
    }
  }
  return 0;
}
