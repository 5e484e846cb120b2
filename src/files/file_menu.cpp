/*
 * Runs the dialog that loads and saves graphs in the top rows of the graphics screen, and merges
 * what is loaded into the shared curve store. FICHIERS saves those rows, lets Dialog settle
 * direction, format and directory, then hands over to Load or Save; the choices travel in one
 * ETATFICH, whose OPT array is indexed by group number. Load passes through a listing and further
 * questions to PLACEGRAPHE, which replaces or superposes curves according to the global ISUP.
 * SaveRows has to run first, because it also sets the row height the drawing relies on.
 */
#include "files/file_menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kx {
namespace {

// Options count from 1, so entry 0 of these tables is a filler. The code tables must keep the
// order of the label tables, since Load turns a chosen option directly into a code.
const char* const kDrives[4] = {"", "A:", "C:", "B:"};
const char* const kXLabels[4] = {"", "V (ml)", "pH    ", "E (V) "};
const char* const kYLabels[4] = {"", "pH    ", "E (V) ", "G (S) "};
constexpr integer kXCodes[4] = {0, 10, 2, 8};
constexpr integer kYCodes[4] = {0, 2, 8, 9};

void Bell() { M().presenter().Bell(); }

// Steps past one end come back at the other: with bounds 1 and 3, 0 gives 3 and 4 gives 1.
int Wrap(int v, int lo, int hi) { return v < lo ? hi : v > hi ? lo : v; }

void SaveRows(ETATFICH& e) {
  e.H = TextHeight("M") + 5;
  e.W = TextWidth("M");
  GetImage(0, 0, MAXX, 6 * e.H, e.RANGEES);
}

void RestoreRows(const ETATFICH& e) {
  if (!e.RANGEES.empty()) PutImage(0, 0, e.RANGEES, COPY_PUT);
}

std::string DriveText(const ETATFICH& e, int o) { return std::string(kDrives[o]) + e.REPERTOIRE[o].str(); }

// Groups 5 and 6 use the same screen cells as 11 and 12, so the two pairs cannot be shown
// together.
void Heading(int g, bool normal) {
  switch (g) {
    case 1: ECROPTION(6, 1, 0, true, normal, TMC[57]); break;
    case 2: ECROPTION(6, 2, 0, true, normal, TMC[58]); break;
    case 3: ECROPTION(6, 3, 0, true, normal, TMC[59]); break;
    case 4: ECROPTION(2, 2, 0, true, normal, TMM[33]); break;
    case 5: ECROPTION(4, 3, 0, true, normal, TMC[60]); break;
    case 6: ECROPTION(4, 4, 0, true, normal, TMC[61]); break;
    case 11: ECROPTION(4, 3, 1, true, normal, TMC[62]); break;
    case 12: ECROPTION(4, 4, 1, true, normal, TMC[63]); break;
    default: break;
  }
}

// The axis options of groups 11 and 12 sit one row lower than the others, because their headings
// take row 1 and leave row 0 to the question Load draws there.
void Option(const ETATFICH& e, int g, int o, bool normal) {
  switch (g) {
    case 1: ECROPTION(6, 1, o, true, normal, o == 1 ? TMC[64] : TMC[65]); break;
    case 2: ECROPTION(6, 2, o, true, normal, o == 1 ? TMC[66] : TMC[67]); break;
    case 3: ECROPTION(6, 3, o, true, normal, DriveText(e, o)); break;
    case 5: ECROPTION(4, 3, o, true, normal, o == 1 ? TMC[68] : TMC[28]); break;
    case 6: ECROPTION(4, 4, o, true, normal, o == 1 ? TMC[69] : TMC[70]); break;
    case 11: ECROPTION(4, 3, o + 1, true, normal, kXLabels[o]); break;
    case 12: ECROPTION(4, 4, o + 1, true, normal, kYLabels[o]); break;
    default: break;
  }
}

void Options(const ETATFICH& e, int g, int count) {
  for (int o = 1; o <= count; ++o) Option(e, g, o, o != e.OPT[g]);
}

// The directory typed in the chosen drive's cell, starting with key first.
void TypeDirectory(ETATFICH& e, char first) {
  const int o = e.OPT[3];
  ECROPTION(6, 3, o, true, false, "");
  // Column 3 of 6 begins at a third of the width, and a row's text is centred half a row down:
  // with a row height of 20, option 2 is centred on y = 50.
  const int x = static_cast<int>(std::trunc(GetMaxX() / 3.0)) + 2 * e.W;
  const int y = static_cast<int>(std::trunc((o + 0.5) * e.H));
  SetColor(COULEUR[5]);
  SetTextJustify(LEFT_TEXT, CENTER_TEXT);
  OutTextXY(x, y, kDrives[o]);
  // Edited at a cursor after the drive; the characters of a DOS path, in
  // capitals once typed (';' is none of them).
  TextLine line;
  line.x1 = x + TextWidth(kDrives[o]) - 2;
  line.y1 = o * e.H + 1;
  line.x2 = 3 * (GetMaxX() / 6) - 1;
  line.y2 = (o + 1) * e.H - 1;
  line.ink = COULEUR[5];
  line.paper = COULEUR[2];
  line.max_chars = 37;
  // Codes 48 to 95 run from '0' to '_', which takes in digits, capitals, ':' and the backslash.
  line.takes = [](unsigned char c) { return c != ';' && ((c >= 48 && c <= 95) || (c >= 'a' && c <= 'z')); };
  std::string text;
  // The key that opened the cell becomes the first character, provided it passes the same test as
  // the rest.
  if (line.takes(static_cast<unsigned char>(first))) text.push_back(first);
  // An edit that is given up empties the directory, even one typed earlier, and leaves the bare
  // drive.
  if (!EditTextLine(line, text)) text.clear();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  e.REPERTOIRE[o] = text;
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  SetColor(COULEUR[1]);
  Option(e, 3, o, false);
}

// What to type when saving: there is no list to choose from.
std::string SavePrompt(bool archive) {
  // Each fits the bar's one line of 80 characters.
  return archive ? Cp437("Tapez le titre du graphe (40 caractères au plus), puis Entrée   Esc : abandon")
                 : Cp437("Nom du fichier (8 lettres, chiffres, - ou _), puis Entrée   Esc : abandon");
}

// Groups 1..4; false when left with Escape.
bool Dialog(ETATFICH& e, bool menu) {
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, 0, MAXX, e.H);
  // With the menu the dialog starts on load or save, or on the format when no curve is held.
  // Without it, FICHIERS has preset both and only the drive is left to choose.
  int g = menu ? (EXNCOURBE > 0 ? 1 : 2) : 3;
  for (int h = 1; h <= 4; ++h) Heading(h, h != g);
  Options(e, 1, 2);
  Options(e, 2, 2);
  Options(e, 3, 3);
  MESGR(TML[35]);
  while (g != 4) {
    // The arrows are extended keys only: a directory typed in the drive's
    // cell may begin with H, K, M or P.
    const KeyRead kr = CARX();
    const char k = kr.extended ? 0 : kr.code;
    if (k == key::ESC) return false;
    // Groups are passed in one direction: confirming moves on, and reaching group 4 ends the loop,
    // where the title, name or listing takes over.
    if (k == key::CR || kr.Is(scan::RIGHT)) {
      Heading(g, true);
      ++g;
      Heading(g, false);
      if (g == 3) MESGR(TML[36]);
      if (g == 4) MESGR(e.OPT[1] == 2 ? TML[37].str() : SavePrompt(e.OPT[2] == 1));
    } else if (kr.Is(scan::UP) || kr.Is(scan::DOWN)) {
      const int count = g == 3 ? 3 : 2;
      // The old option is redrawn as normal before OPT changes, otherwise two options would stay
      // highlighted.
      Option(e, g, e.OPT[g], true);
      int next = Wrap(e.OPT[g] + (kr.Is(scan::UP) ? -1 : 1), 1, count);
      // Nothing held: there is nothing to save.
      if (g == 1 && EXNCOURBE == 0) next = 2;
      e.OPT[g] = static_cast<integer>(next);
      Option(e, g, e.OPT[g], false);
    } else if (g == 3 && !kr.extended && k != ';') {
      // An extended key, F1 among them (the help shown), starts no directory.
      TypeDirectory(e, k);
    }
  }
  e.LECTURE = e.OPT[1] == 2;
  e.ARCHIVE = e.OPT[2] == 1;
  // File names are joined to CHEMIN with nothing in between, so a typed directory has to end with
  // its separator.
  e.CHEMIN = DriveText(e, e.OPT[3]);
  return true;
}

// The title or file name typed in column 2 of row 1; false on Escape. A file
// name takes only what a name can hold, in capitals, so that the template
// shows the name that will be written.
bool TypeName(ETATFICH& e) {
  ECROPTION(2, 2, 1, true, false, "");
  // A title of 40 characters starts at mid-screen; a file name needs less room and starts at two
  // thirds.
  const int x0 = e.ARCHIVE ? static_cast<int>(std::trunc(GetMaxX() / 2.0)) + e.W
                           : static_cast<int>(std::trunc(2.0 * GetMaxX() / 3));
  // Edited at a cursor, over the template of what may be typed; a title
  // takes accented letters, a file name only what a host name may hold,
  // in the capitals it is written with.
  TextLine line;
  line.x1 = x0 - 2;
  line.y1 = e.H + 1;
  line.x2 = GetMaxX() - 1;
  line.y2 = 2 * e.H - 1;
  line.ink = COULEUR[5];
  line.paper = COULEUR[2];
  line.max_chars = e.ARCHIVE ? 40 : 8;
  line.takes = e.ARCHIVE ? IsPrintableCp437 : [](unsigned char c) { return AsfNameCharacter(static_cast<char>(c)); };
  line.capitals = !e.ARCHIVE;
  const std::string dots(40, '.');
  line.backdrop = e.ARCHIVE ? std::string_view(dots) : std::string_view("--------.ASF");
  std::string text;
  const bool entered = EditTextLine(line, text);
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  SetColor(COULEUR[1]);
  if (!entered) return false;
  e.NOMF = text;
  return true;
}

// The directory the names are joined to (a drive's, or one typed after it).
bool ChosenDirExists(const ETATFICH& e) { return ParentDirExists(e.CHEMIN.str() + "x"); }

// Fills LISTE; false (with the message shown) when nothing can be listed.
bool Listing(ETATFICH& e) {
  for (int i = 1; i <= 256; ++i) e.LISTE[i] = "";
  long total = 0;
  if (e.ARCHIVE) {
    total = ArchiveSize(e.CHEMIN);
    if (total < 0) {
      RestoreRows(e);
      MESGR(ChosenDirExists(e) ? TMM[35].str() + e.CHEMIN.str() : NoDirectory(e.CHEMIN.view()) + Cp437(" (une touche)"));
      CAR();
      MESGR(LEGENDE);
      return false;
    }
    if (total == 0) {
      RestoreRows(e);
      MESGR(Cp437("Archive vide : ") + e.CHEMIN.str());
      CAR();
      MESGR(LEGENDE);
      return false;
    }
    // The listing keeps the end of the archive: with 300 graphs it starts at header 44 (0-based),
    // and entry 256 is header 299.
    e.PREMIERLISTE = std::max(0L, total - 256);
    std::vector<ST40> titles;
    std::string err;
    ArchiveTitles(e.CHEMIN, e.PREMIERLISTE, total, titles, err);  // an unreadable one ends the list
    for (std::size_t i = 0; i < titles.size(); ++i) e.LISTE[static_cast<int>(i + 1)] = titles[i];
  } else {
    std::vector<std::string> names = FindFiles(e.CHEMIN, "*.ASF");
    total = static_cast<long>(names.size());
    if (total == 0) {
      MESGR(ChosenDirExists(e) ? TML[42].str() : NoDirectory(e.CHEMIN.view()) + Cp437(" (une touche)"));
      CAR();
      RestoreRows(e);
      MESGR(LEGENDE);
      return false;
    }
    if (total > 256) {
      // The 256 most recent files, in name order.
      std::vector<std::pair<long long, std::string>> dated;
      for (auto& n : names) {
        dated.emplace_back(FileTime(e.CHEMIN + n), n);
      }
      // The sort is stable, so files of equal time keep the order FindFiles gave when the cut at
      // 256 falls among them.
      std::stable_sort(dated.begin(), dated.end(), [](auto& a, auto& b) { return a.first > b.first; });
      dated.resize(256);
      names.clear();
      for (auto& d : dated) names.push_back(d.second);
      std::sort(names.begin(), names.end());
    }
    for (std::size_t i = 0; i < names.size(); ++i) e.LISTE[static_cast<int>(i + 1)] = names[i];
    // LISTE serves the screen, while Load opens the file through NOMS, which counts from 0 where
    // LISTE counts from 1.
    e.NOMS = std::move(names);
  }
  e.NBLISTE = static_cast<integer>(std::min(total, 256L));
  e.NONLISTES = std::max(0L, total - 256);
  return e.NBLISTE > 0;
}

// The listing's pages and mark; false on Escape.
bool Choice(ETATFICH& e) {
  // p is the page, from 0, and s the row on it, from 1 to 5; the entry is 5 * p + s, so page 2,
  // row 3 is entry 13.
  int p = 0, s = 1;
  const int bx = static_cast<int>(std::trunc(MAXX / 2.0));
  auto page = [&] {
    for (int r = 1; r <= 5; ++r) {
      const int i = 5 * p + r;
      // Rows beyond the last entry are drawn empty, which wipes what the previous page left there.
      ECROPTION(2, 2, r, true, true, i <= e.NBLISTE ? e.LISTE[i].view() : std::string_view());
    }
  };
  auto mark = [&](int colour) {
    SetFillStyle(SOLID_FILL, colour);
    Bar(bx + 1, s * e.H + 1, bx + 8, (s + 1) * e.H - 1);
  };
  page();
  mark(COULEUR[1]);
  // Only 256 entries fit the listing: say how many older ones are left out.
  if (e.NONLISTES > 0) {
    MESGR(std::to_string(e.NONLISTES) + Cp437(" entrées plus anciennes ne sont pas listées (Haut/Bas, Entrée)"));
  } else {
    MESGR(TML[37]);
  }
  for (;;) {
    // The arrows act as extended keys only, never as the letters of their scan codes.
    const KeyRead kr = CARX();
    const char k = kr.extended || kr.code == key::CR || kr.code == key::ESC ? kr.code : 0;
    if (k == key::ESC) {
      RestoreRows(e);
      return false;
    }
    if (k == key::CR) break;
    // The mark is placed from s, so it has to be erased before s moves.
    mark(COULEUR[5]);
    if (k == 72) {
      if (s > 1) {
        --s;
      } else if (p > 0) {
        // A page that has another after it is full, so row 5 exists on the page stepped back to.
        --p;
        s = 5;
        page();
      }
    } else if (k == 80) {
      if (s < 5) {
        // This may step below the last entry of a short page; the limit applied after the key is
        // handled brings s back.
        ++s;
      } else if (5 * (p + 1) < e.NBLISTE) {
        ++p;
        s = 1;
        page();
      }
    } else if (k == 73) {
      if (p > 0) {
        --p;
        page();
      }
    } else if (k == 81) {
      if (5 * (p + 1) < e.NBLISTE) {
        ++p;
        page();
      }
    }
    // The last page may be short: with 12 entries, row 4 on page 2 becomes 12 - 10 = row 2.
    s = std::min(s, e.NBLISTE - 5 * p);
    mark(COULEUR[1]);
  }
  e.OPT[4] = static_cast<integer>(5 * p + s);
  return true;
}

// Two groups side by side (5/6 or 11/12), Up/Down step the option, Left/Right
// switch group; false on Escape.
bool PairDialog(ETATFICH& e, int ga, int gb, int count) {
  int g = ga;
  Heading(ga, false);
  Heading(gb, true);
  Options(e, ga, count);
  Options(e, gb, count);
  MESGR(TML[35]);
  for (;;) {
    // The arrows act as extended keys only, never as the letters of their scan codes.
    const KeyRead kr = CARX();
    const char k = kr.extended || kr.code == key::CR || kr.code == key::ESC ? kr.code : 0;
    if (k == key::ESC) {
      RestoreRows(e);
      return false;
    }
    if (k == key::CR) return true;
    if (k == 72 || k == 80) {
      Option(e, g, e.OPT[g], true);
      // With two options both keys step forward and wrap, which comes to the same as stepping
      // back; with three, 72 goes up and 80 goes down.
      e.OPT[g] = static_cast<integer>(Wrap(e.OPT[g] + (k == 72 && count > 2 ? -1 : 1), 1, count));
      Option(e, g, e.OPT[g], false);
    } else if (k == 75 || k == 77) {
      Heading(g, true);
      g = g == ga ? gb : ga;
      Heading(g, false);
    }
  }
}

void ShowRefusal(const std::string& err) {
  Bell();
  MESGR(err);
  CAR();
  MESGR(LEGENDE);
}

// The curves held stay untouched until the file has been read and checked, so leaving at any
// earlier step keeps them. ISUP may already have changed by then.
void Load(ETATFICH& e, bool menu, bool leg) {
  if (!Listing(e)) {
    e.ABANDON = true;
    return;
  }
  if (!Choice(e)) {
    e.ABANDON = true;
    return;
  }
  RestoreRows(e);
  // The chosen entry is shown where a question may follow it; an archive graph going into an empty
  // store needs none.
  if (!(EXNCOURBE == 0 && e.ARCHIVE)) ECROPTION(2, 1, 0, true, true, e.LISTE[e.OPT[4]]);
  if (EXNCOURBE > 0) {
    if (menu) {
      if (!PairDialog(e, 5, 6, 2)) {
        e.ABANDON = true;
        return;
      }
      // Without the menu this question is not asked, and ISUP keeps the value it had when FICHIERS
      // was called.
      ISUP = e.OPT[5] == 2;
    } else if (leg) {
      e.OPT[6] = 2;
    }
  }
  // Why a file was read in part, or a superposition cut short or turned
  // into a replacement.
  std::vector<std::string> notices;
  std::string notice;
  if (e.ARCHIVE) {
    std::string err;
    // OPT[4] counts from 1 within the listing and headers from 0 in the archive: when PREMIERLISTE
    // is 44, entry 3 reads header 46.
    if (!LITARCHIVE(e.CHEMIN, e.PREMIERLISTE + e.OPT[4] - 1, true, e.G, err)) {
      RestoreRows(e);
      ShowRefusal(err);
      e.ABANDON = true;
      return;
    }
    PLACEGRAPHE(e.G.H, e.G.R, e.G.H.NBCOURBES, e.OPT[6] == 2, &notice);
    if (e.G.AVECSYSTEME) RESTORESYSTEME(e.G.S);
  } else {
    const std::string name = e.CHEMIN + e.NOMS[static_cast<std::size_t>(e.OPT[4] - 1)];
    std::string err;
    if (!LITASF(name, e.F, err)) {
      RestoreRows(e);
      ShowRefusal(err);
      e.ABANDON = true;
      return;
    }
    if (std::string cut = AsfCutNotice(e.F, e.LISTE[e.OPT[4]].view()); !cut.empty()) notices.push_back(cut);
    integer codex = e.F.CODEX, codey = e.F.CODEY;
    if (!e.F.CODES) {
      if (menu) {
        ECROPTION(2, 2, 0, true, true, TMM[47]);
        if (!PairDialog(e, 11, 12, 3)) {
          e.ABANDON = true;
          return;
        }
      } else {
        // Without the menu, the axes of the curves held decide: X code 2 gives option 2, 8 gives
        // option 3 and anything else option 1, which is code 10.
        e.OPT[11] = CHCOURBE[3] == 2 ? 2 : CHCOURBE[3] == 8 ? 3 : 1;
        // The remainder drops the 20 that marks a right-axis curve, so 28 and 8 both give option
        // 2.
        const int q = CHCOURBE[1] % 20;
        e.OPT[12] = q == 8 ? 2 : q == 9 ? 3 : 1;
      }
      codex = kXCodes[e.OPT[11]];
      codey = kYCodes[e.OPT[12]];
    }
    GRAPHELU& g = e.G;
    if (!ASFVERSREC(e.F, name, codex, codey, g.H, g.R[1], err)) {
      RestoreRows(e);
      ShowRefusal(err);
      e.ABANDON = true;
      return;
    }
    // A superposition that keeps the current legend skips this; otherwise the file's legend is
    // used, or the user is asked when it has none.
    if (!(ISUP && e.OPT[6] != 2)) {
      if (e.F.CODES) {
        LEGENDE = e.F.LEG;
      } else {
        LITLEGENDE(TMC[92] + e.LISTE[e.OPT[4]].str() + TMM[48].str(), LEGENDE);
      }
    }
    // PLACEGRAPHE may turn a superposition into a replacement and then copies the header's legend,
    // so the header must hold the one to be kept.
    g.H.LEGTEXTE = LEGENDE;
    PLACEGRAPHE(g.H, g.R, 1, e.OPT[6] == 2, &notice);
  }
  RestoreRows(e);
  if (!notice.empty()) notices.push_back(notice);
  ShowLoadedGraph(notices);
}

bool Blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Asks on the message bar; true on the yes answer.
bool Yes(std::string_view question) {
  MESGR(question);
  // The yes letter comes from the message table, with 'O' when that text is empty. The key is put
  // in capitals first, so a small letter answers too.
  const char yes = TMC[93].empty() ? 'O' : TMC[93][1];
  return std::toupper(static_cast<unsigned char>(CAR())) == static_cast<unsigned char>(yes);
}

// Asks again after a blank title, an unusable name or a refused replacement; Escape leaves without
// writing.
void Save(ETATFICH& e) {
  std::string saved;  // the confirmation, once written
  for (bool written = false; !written;) {
    if (!TypeName(e)) {
      e.ABANDON = true;
      RestoreRows(e);
      MESGR(LEGENDE);
      return;
    }
    if (e.ARCHIVE) {
      if (Blank(e.NOMF.view())) {
        Bell();
        MESGR(Cp437("Titre vide : tapez le titre du graphe, puis Entrée   Esc : abandon"));
        continue;
      }
      long number = 0;
      if (ECRITARCHIVE(e.CHEMIN, e.NOMF, &number))
        saved = Cp437("Graphe enregistré : ") + e.CHEMIN.str() + Cp437("fm1.sim n° ") + std::to_string(number);
      // The loop ends even when the write was refused, since the refusal has been shown by then. A
      // filled saved is what tells success at the end.
      written = true;
    } else {
      const std::string name = AsfFileName(e.NOMF);
      if (name.empty()) {
        Bell();
        MESGR(Cp437("Nom vide : tapez de 1 à 8 lettres, chiffres, - ou _, puis Entrée   Esc : abandon"));
        continue;
      }
      const std::string path = e.CHEMIN.str() + name;
      if (FileExists(path) && !Yes(Cp437("Le fichier ") + name + Cp437(" existe : le remplacer ? (O/N)"))) {
        // The question has taken the message bar, so the typing instructions are put back before
        // the name is asked again.
        MESGR(SavePrompt(false));
        continue;
      }
      if (ECRITASF(path)) saved = Cp437("Courbe enregistrée : ") + path;
      written = true;
    }
  }
  RestoreRows(e);
  MESGR(saved.empty() ? LEGENDE.view() : std::string_view(saved));
}

// Stored coordinates run from 0 to 20000 across the axis range: 0 to 20 ml gives 1000 units per
// ml.
double Fe(double lo, double hi) { return 20000 / (hi - lo); }

// On an axis from 0 to 20, whose scale is 1000, the value 5 gives 5000.
integer World(double v, double lo, double fe) { return SatInt16(RoundHalfEven((v - lo) * fe)); }

}  // namespace

// In a curve column, row 1 of Y holds the quantity code, plus 20 for the right axis, and row 2 the
// number of points; row 2 of X holds the X code and points start at row 3. XE and YE hold physical
// values, XEI and YEI the same points in units of 0 to 20000. The m curves held stay in front and
// the n loaded ones go to columns m + 1 onwards.
void PLACEGRAPHE(const ENTETE& h, const Tab<COURBEREC, 1, 20>& r, int n, bool take_legend, std::string* notice) {
  int m = EXNCOURBE;
  // A later message overwrites an earlier one, so the caller receives the last.
  auto tell = [&](std::string_view text) {
    MESGR(text);
    if (notice) *notice = text;
  };
  Tab<bool, 1, 20> right{};  // axis of each loaded curve when superposed
  if (ISUP && m > 0) {
    const int full_n = n;
    if (m + n > 20) {
      // The store has 20 columns: with 18 curves held and 5 in the file, the first 2 are taken.
      n = 20 - m;
      Bell();
      tell(TML[40]);
    }
    bool ok = true;
    if (n > 0 && r[1].COLX[2] != XEI[2][m]) {
      Bell();
      tell(TML[41]);
      ok = false;
    }
    int ql = -1, qr = -1;
    // Finds the quantity on each axis, with -1 for an axis not in use: held codes 8 and 29 give ql
    // = 8 and qr = 9.
    for (int c = 1; c <= m; ++c) (TYPECOURBE[c] < 20 ? ql : qr) = TYPECOURBE[c] % 20;
    for (int i = 1; ok && i <= n; ++i) {
      const int q = r[i].COLY[1] % 20;
      // The side a curve had in its file does not count. It joins the left axis if the quantity
      // matches, else the right one if that is free or matches. With code 2 held on the left, a
      // loaded 8 opens the right axis and a following 9 is refused.
      if (q == ql) {
        right[i] = false;
      } else if (qr < 0 || q == qr) {
        right[i] = true;
        qr = q;
      } else {
        tell(TMM[34]);
        Bell();
        ok = false;
      }
    }
    if (!ok) {
      // A refused superposition becomes a replacement by the whole file graph, so the cut made for
      // the 20-curve limit is undone.
      ISUP = false;
      n = full_n;
    }
  } else {
    ISUP = false;
  }
  if (!ISUP) {
    for (int c = 1; c <= 20; ++c) {
      ClearCurveColumn(c);
      TYPECOURBE[c] = 0;
      NOMCOURBE[c] = std::string(20, ' ');
    }
    m = 0;
  }
  // Physical values from the file's ranges.
  for (int i = 1; i <= n; ++i) {
    const bool rr = r[i].COLY[1] >= 20;
    // The range is that of the side the curve had in its file, whichever axis it is about to join.
    // A stored 5000 on a range of 0 to 20 gives 5.
    const double lo = rr ? h.YMIN2 : h.YMIN1, hi = rr ? h.YMAX2 : h.YMAX1;
    for (int j = 3; j <= r[i].COLY[2] + 2; ++j) {
      XE[j][m + i] = r[i].COLX[j] * (h.XMAX - h.XMIN) / 20000 + h.XMIN;
      YE[j][m + i] = r[i].COLY[j] * (hi - lo) / 20000 + lo;
    }
  }
  if (!ISUP) {
    XMIN = h.XMIN, XMAX = h.XMAX;
    YMIN1 = h.YMIN1, YMAX1 = h.YMAX1, YMIN2 = h.YMIN2, YMAX2 = h.YMAX2;
    FEX = Fe(XMIN, XMAX);
    FEY1 = Fe(YMIN1, YMAX1);
    // An unused right axis can have equal bounds, and its scale would then divide by zero.
    if (YMAX2 - YMIN2 > 0) FEY2 = Fe(YMIN2, YMAX2);
    for (int i = 1; i <= n; ++i) {
      // The 250 rows are the two leading rows and up to 248 points. The units are copied unchanged
      // because the file's ranges become the current ones.
      for (int j = 1; j <= 250; ++j) {
        XEI[j][i] = r[i].COLX[j];
        YEI[j][i] = r[i].COLY[j];
      }
      TYPECOURBE[i] = static_cast<byte>(r[i].COLY[1]);
    }
  } else {
    // Axis of the file's left and right ranges: that of its last curve of each side.
    bool left_to_right = false, right_to_right = true;
    for (int i = 1; i <= n; ++i) (r[i].COLY[1] < 20 ? left_to_right : right_to_right) = right[i];
    double x0 = std::min(XMIN, h.XMIN), x1 = std::max(XMAX, h.XMAX);
    double l0 = YMIN1, l1 = YMAX1;
    // A right maximum of 0 is read as no right axis in use.
    bool right_used = YMAX2 != 0;
    double r0 = YMIN2, r1 = YMAX2;
    auto add = [&](bool to_right, double lo, double hi) {
      if (!to_right) {
        l0 = std::min(l0, lo), l1 = std::max(l1, hi);
      } else if (right_used) {
        r0 = std::min(r0, lo), r1 = std::max(r1, hi);
      } else {
        // The first range on an unused right axis is taken as it is; merging 200 to 400 with 0 to
        // 0 would stretch the axis down to 0.
        r0 = lo, r1 = hi, right_used = true;
      }
    };
    add(left_to_right, h.YMIN1, h.YMAX1);
    if (h.YMAX2 != 0) add(right_to_right, h.YMIN2, h.YMAX2);
    // These comparisons need the old bounds, so they come before the assignments. An axis that has
    // not grown keeps its scale and its stored units.
    const bool gx = x0 != XMIN || x1 != XMAX, gl = l0 != YMIN1 || l1 != YMAX1, gr = r0 != YMIN2 || r1 != YMAX2;
    XMIN = x0, XMAX = x1, YMIN1 = l0, YMAX1 = l1, YMIN2 = r0, YMAX2 = r1;
    if (gx) FEX = Fe(XMIN, XMAX);
    if (gl) FEY1 = Fe(YMIN1, YMAX1);
    if (gr && YMAX2 - YMIN2 > 0) FEY2 = Fe(YMIN2, YMAX2);
    for (int c = 1; c <= m; ++c) {
      // The count is limited to 248 so that the loop stays within the 250 rows. Units are worked
      // out again from the physical values, so rounding does not build up over repeated
      // superpositions.
      const int np = std::clamp<int>(YEI[2][c], 0, 248);
      const bool cr = YEI[1][c] >= 20;
      for (int j = 3; j <= np + 2; ++j) {
        if (gx) XEI[j][c] = World(XE[j][c], XMIN, FEX);
        if (cr ? gr : gl) YEI[j][c] = cr ? World(YE[j][c], YMIN2, FEY2) : World(YE[j][c], YMIN1, FEY1);
      }
    }
    for (int i = 1; i <= n; ++i) {
      const int c = m + i, q = r[i].COLY[1] % 20;
      // The code is rebuilt for the axis joined: a curve stored as 28 that goes to the left axis
      // becomes 8.
      TYPECOURBE[c] = static_cast<byte>(right[i] ? q + 20 : q);
      XEI[1][c] = r[i].COLX[1];
      XEI[2][c] = r[i].COLX[2];
      YEI[1][c] = TYPECOURBE[c];
      YEI[2][c] = r[i].COLY[2];
      const bool from_right = r[i].COLY[1] >= 20;
      const double flo = from_right ? h.YMIN2 : h.YMIN1, fhi = from_right ? h.YMAX2 : h.YMAX1;
      const bool same_x = h.XMIN == XMIN && h.XMAX == XMAX;
      // When the file's range equals that of the axis joined, the stored units fit as they are and
      // no rounding is added.
      const bool same_y = right[i] ? (flo == YMIN2 && fhi == YMAX2) : (flo == YMIN1 && fhi == YMAX1);
      for (int j = 3; j <= r[i].COLY[2] + 2; ++j) {
        XEI[j][c] = same_x ? r[i].COLX[j] : World(XE[j][c], XMIN, FEX);
        YEI[j][c] = same_y ? r[i].COLY[j]
                           : (right[i] ? World(YE[j][c], YMIN2, FEY2) : World(YE[j][c], YMIN1, FEY1));
      }
    }
  }
  for (int i = 1; i <= n; ++i) NOMCOURBE[m + i] = r[i].NOM;
  if (!ISUP || take_legend) LEGENDE = h.LEGTEXTE;
  if (m + n > 0) CHCOURBE[3] = static_cast<byte>(XEI[2][1]);
  // The last curve on each side sets that axis's code.
  for (int c = 1; c <= m + n; ++c) {
    if (YEI[1][c] >= 20) {
      CHCOURBE[2] = static_cast<byte>(YEI[1][c]);
    } else {
      CHCOURBE[1] = static_cast<byte>(YEI[1][c]);
    }
  }
  // EXNCOURBE counts all curves held and NBCOURBE those just placed: adding 2 to 3 gives 5 and 2.
  EXNCOURBE = static_cast<integer>(m + n);
  NBCOURBE = static_cast<integer>(n);
  NCR = 1;
  g_state.files.CHARGE = true;
}

void FICHIERS(bool MENU, bool LEG) {
  if (!IGR) OpenGraphScreen();
  ETATFICH e;
  e.LECTURE = true;
  e.ARCHIVE = true;
  if (MENU) {
    ISUP = false;
    if (EXNCOURBE == 0) LEGENDE = "";
  }
  CALCULE = false;
  PBNOUV = true;
  IAIDE = 9;
  // Option 1 is the default in each group, which for groups 5 and 6 means replacing the curves and
  // not asking for the new legend.
  e.OPT.fill(1);
  if (!MENU) e.OPT[1] = 2, e.OPT[2] = 2;
  if (EXNCOURBE == 0) e.OPT[1] = 2;
  // Dialog draws over these rows, so they are saved before it starts.
  SaveRows(e);
  if (!Dialog(e, MENU)) {
    e.ABANDON = true;
    RestoreRows(e);
    return;
  }
  if (e.LECTURE) {
    Load(e, MENU, LEG);
  } else {
    Save(e);
  }
}

}  // namespace kx
