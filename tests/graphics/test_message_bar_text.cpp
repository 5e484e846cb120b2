// Long texts for the two-line message bar are broken at a blank.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "graphics/graphics.h"

namespace kx {
namespace {

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(BarText, LongTextsBreakAtABlank) {
  struct Case {
    const char* what;
    std::string text;
    std::string first, second;  // the two lines as the bar cuts them, blanks trimmed
  };
  const std::string word(90, 'w');
  const Case cases[] = {
      {"a line of 80", std::string(80, 'a'), std::string(80, 'a'), ""},
      {"a list of numbers",
       "Vitesse de la tablette invalide : 1000 (conf.fic, ligne 11 : 150, 300, 600, 1200, 2400, 4800 ou 9600)"
       " - une touche pour continuer",
       "Vitesse de la tablette invalide : 1000 (conf.fic, ligne 11 : 150, 300, 600,",
       "1200, 2400, 4800 ou 9600) - une touche pour continuer"},
      {"a path",
       "Tracé terminé (COM1) - Tracé non enregistré : impossible d'écrire /nonexistent/t-001.plt",
       "Tracé terminé (COM1) - Tracé non enregistré : impossible d'écrire", "/nonexistent/t-001.plt"},
      {"blanks at the break", std::string(70, 'a') + "     " + std::string(20, 'b'), std::string(70, 'a'),
       std::string(20, 'b')},
      {"a word longer than a line", word, std::string(79, 'w'), std::string(11, 'w')},
      {"a second line too long", "a " + std::string(170, 'b'), "a", std::string(76, 'b') + "..."},
  };
  for (const Case& k : cases) {
    const std::string cp = Cp437(k.text);
    const std::string fitted = FitMessageBar(cp);
    EXPECT_LT(fitted.size(), 159u) << k.what;  // the bar shows no longer text
    if (fitted.size() <= 80) {
      EXPECT_EQ(fitted, Cp437(k.first)) << k.what;
      EXPECT_EQ(k.second, "") << k.what;
      continue;
    }
    const std::string first = fitted.substr(0, kBarLineChars);
    EXPECT_EQ(Trim(first), Cp437(k.first)) << k.what;
    EXPECT_EQ(fitted.substr(kBarLineChars), Cp437(k.second)) << k.what;
    // Centred as the bar centres a line: as many blanks on each side, give or take one.
    const std::size_t lead = first.find_first_not_of(' ');
    const std::size_t trail = first.size() - 1 - first.find_last_not_of(' ');
    EXPECT_LE(lead, trail) << k.what;
    EXPECT_LE(trail, lead + 1) << k.what;
  }
}

}  // namespace
}  // namespace kx
