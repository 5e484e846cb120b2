// Golden files: the expected output is checked in under tests/golden/; set
// KX_UPDATE_GOLDEN=1 to rewrite them. On a mismatch the actual output is
// written beside the expected one (.actual) and the first difference named.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kx {

::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& actual);

}  // namespace kx
