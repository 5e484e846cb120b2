// Pictures in tests: areas of the framebuffer compared pixel by pixel, and
// whole graphics screens compared with golden files as run-length text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace kx {

using Pixels = std::vector<std::uint8_t>;

// Two copies of the area whose left column is x1, top row y1, right column x2;
// a failure counts the differing pixels and names the first.
::testing::AssertionResult SameArea(const Pixels& now, const Pixels& want, int x1, int y1, int x2);

// The picture, one line per pixel row: "y: colour*count ...".
std::string RunLengthRows(const Framebuffer& fb);

// Compares the picture with tests/golden/<name>.rle; on a difference the
// picture is also written as PNG beside the actual text, for a look.
::testing::AssertionResult MatchesPicture(const std::string& name, const Framebuffer& fb);

}  // namespace kx
