// Long texts for the message bar. The bar shows 80 characters on one line
// and cuts a longer text after its 79th character onto a second line, which
// splits words, numbers and paths; these texts are broken at a blank first.
#pragma once

#include <string>
#include <string_view>

namespace kx {

constexpr std::size_t kBarLine = 79;  // characters of each line of a two-line bar

// text (CP437) as the bar should get it: unchanged up to 80 characters;
// longer, its first line ends at the last blank that fits, centred by
// blanks on both sides, and the second line is shortened with "..." when it
// does not fit either (a word longer than a line is cut where the bar cuts).
std::string FitMessageBar(std::string_view text);

}  // namespace kx
