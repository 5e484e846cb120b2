// Shared variables of the graph menu bar and curve tools; part of the one state object.
#pragma once

#include "frame/types.h"
#include "platform/bgi.h"

namespace kx {

// Pixel anchor of a curve's tag; x = 0 means the curve has no tag.
struct TagPos {
  integer x = 0;
  integer y = 0;
  bool operator==(const TagPos&) const = default;
};

struct GraphToolsState {
  // The tag machinery, alive between a placement (MARQUECOURBES) and the
  // matching removal (DEMARQUECOURBES); indexed by curve column 1..20.
  Tab<TagPos, 1, 20> tag_pos;          // anchor of curve q's tag, pixels
  Tab<Image, 1, 20> tag_background;    // screen under curve q's tag (empty when none is held)
  Tab<bool, 1, 20> tag_erased;         // curve q was erased while its tag was shown (EFFACE)
  Tab<int, 1, 20> tag_number;          // number written on curve q's tag
  unsigned tag_image_size = 0;         // size in bytes of one saved tag image
};

}  // namespace kx
