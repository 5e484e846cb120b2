/*
 * Breaks a long bar text at a blank and pads its first part to exactly 79 characters, so that the
 * bar's own cut falls between words.
 */
#include "printing/bar_text.h"

namespace kx {

std::string FitMessageBar(std::string_view text) {
  if (text.size() <= kBarLine + 1) return std::string(text);
  std::size_t cut = text.rfind(' ', kBarLine);
  std::string_view first = text.substr(0, cut == std::string_view::npos || cut == 0 ? kBarLine : cut);
  std::string_view rest = text.substr(first.size());
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return std::string(first);
  std::string second(rest);
  if (second.size() > kBarLine) second = second.substr(0, kBarLine - 3) + "...";
  // first holds at most 79 characters, so this cannot go below zero; 70 characters leave 9 blanks,
  // 4 before and 5 after.
  const std::size_t pad = kBarLine - first.size();
  return std::string(pad / 2, ' ') + std::string(first) + std::string(pad - pad / 2, ' ') + second;
}

}  // namespace kx
