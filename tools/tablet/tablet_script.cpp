/*
 * Turns script text into a list of steps whose bytes are already laid out for sending. ParseScript
 * reads line by line, checks numeric words with Number and builds pen records with Record. It
 * stops at the first bad line, leaving the earlier steps in the list.
 */
#include "tablet_script.h"

#include <cstdio>
#include <sstream>

namespace kx::tablet {
namespace {

// The limit of 7 characters keeps std::stol from overflowing: 9999999 fits even a 32-bit long. A
// lone sign is refused, since stol would throw on it.
bool Number(const std::string& word, long lo, long hi, long& v) {
  if (word.empty() || word.size() > 7) return false;
  std::size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (i == word.size()) return false;
  for (std::size_t k = i; k < word.size(); ++k)
    if (word[k] < '0' || word[k] > '9') return false;
  v = std::stol(word);
  return v >= lo && v <= hi;
}

}  // namespace

std::string Record(bool pressed, int x, int y) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%+06d%+06d", pressed ? 'D' : 'U', x, y);
  std::string r = buf;
  // Within the script's coordinate range the text is 1 + 6 + 6 = 13 characters, so padding gives
  // every record 53 bytes with its line end.
  r.resize(51, ' ');
  return "\r\n" + r;
}

bool ParseScript(const std::string& text, std::vector<Step>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const std::string& what) {
      error = "ligne " + std::to_string(n) + " : " + what;
      return false;
    };
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    Step step;
    if (verb == "send") {
      // The verb is the line's first word, so this finds the verb itself; only one blank after it
      // is dropped, further ones are sent.
      std::size_t at = line.find("send") + 4;
      if (at < line.size() && line[at] == ' ') ++at;
      step.bytes = line.substr(at) + "\r\n";
      step.records = 1;
    } else if (verb == "wait") {
      std::string ms, extra;
      long v = 0;
      if (!(words >> ms) || (words >> extra) || !Number(ms, 0, 600000, v))
        return fail("« wait MS » attendu, MS de 0 à 600000");
      step.wait_ms = static_cast<std::uint32_t>(v);
    } else if (verb == "move" || verb == "press") {
      std::string xs, ys, ns, extra;
      long x = 0, y = 0, count = verb == "move" ? 3 : 1;
      if (!(words >> xs >> ys) || !Number(xs, -32768, 32767, x) || !Number(ys, -32768, 32767, y))
        return fail("« " + verb + " X Y [N] » attendu, X et Y de -32768 à 32767");
      // Without N the read fails and count keeps its default.
      if ((words >> ns) && !Number(ns, 1, 10000, count)) return fail("nombre de relevés invalide : " + ns);
      if (words >> extra) return fail("texte en trop : " + extra);
      for (long i = 0; i < count; ++i) step.bytes += Record(verb == "press", static_cast<int>(x), static_cast<int>(y));
      step.records = static_cast<int>(count);
    } else {
      return fail("commande inconnue « " + verb + " » (move, press, wait, send)");
    }
    steps.push_back(step);
  }
  return true;
}

}  // namespace kx::tablet
