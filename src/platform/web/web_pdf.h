// PDF pages of the emulated printer written with no library, for the
// browser build, which has no cairo: text in the PDF reader's own Courier,
// whose advance at 12 points is the printer's tenth of an inch, and the
// pins of bit images and of the characters Courier lacks (box drawing) as
// filled rectangles. The file is plain (uncompressed) PDF 1.4.
#pragma once

#include <string>

#include "platform/escp.h"

namespace kx {

// Writes the pages as A4 sheets, laid out as the native (cairo) printer
// does; false with a message (CP437) when the file cannot be written.
bool WritePlainPdf(const EscpDocument& doc, const std::string& path, std::string& error);

}  // namespace kx
