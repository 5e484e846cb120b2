/*
 * Turns three CSV texts into the byte images of three binary files with fixed-size records,
 * refusing lines that break a rule. BuildDatabase runs three readers over one Database in a fixed
 * order, because the pairs look up acid-base classes and the products look up classes, ligands and
 * cations. The readers share one error list and go on after a bad line, so that one run reports as
 * much as it can. The image functions check nothing again and narrow values straight to bytes, so
 * they need a Database for which BuildDatabase returned true.
 */
#include "species_gen.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace kx::species {
namespace {

// CP437 0x80..0xFF as Unicode code points.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Reports for one source file.
class Reporter {
 public:
  Reporter(std::string file, std::vector<Diagnostic>& out) : file_(std::move(file)), out_(out) {}
  void Error(int line, std::string reason) {
    out_.push_back({file_, line, std::move(reason)});
    ++count_;
  }
  int count() const { return count_; }

 private:
  std::string file_;
  std::vector<Diagnostic>& out_;
  int count_ = 0;
};

// The number counts physical lines from 1, skipped ones included, so that a diagnostic points to
// the line an editor shows.
struct Line {
  int number = 0;
  std::vector<std::string> fields;
};

// The data lines of a source: blank lines and # comments skipped.
std::vector<Line> DataLines(const SourceFile& file, Reporter& rep) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  // On a text shorter than three bytes, compare works on what there is and finds it unequal, so an
  // empty file is fine here.
  if (file.text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // an editor's byte-order mark
  int number = 0;
  // With <=, a text ending in a newline gives one last empty line, which is skipped as blank. For
  // "a\n" pos goes 0, 2, 3, and 3 is past the size of 2, which ends the loop.
  while (pos <= file.text.size()) {
    std::size_t end = file.text.find('\n', pos);
    if (end == std::string::npos) end = file.text.size();
    std::string_view raw(file.text.data() + pos, end - pos);
    ++number;
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::size_t first = raw.find_first_not_of(" \t");
    // A # opens a comment only as the first character after blanks; further on it is data. Lines
    // are cut before quotes are looked at, so a quoted field cannot span two lines.
    if (first == std::string_view::npos || raw[first] == '#') continue;
    Line line;
    line.number = number;
    if (!SplitCsv(raw, line.fields)) {
      rep.Error(number, "malformed quoted field (unterminated, or text after its closing quote)");
      continue;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Takes the whole string or nothing: blanks, a plus sign and a lone minus are refused. The limit
// of six characters keeps the value within -99999..999999, so atoi cannot overflow.
std::optional<int> ParseInt(const std::string& s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  std::size_t i = (s[0] == '-') ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  return std::atoi(s.c_str());
}

// A decimal number: optional minus, digits, optional point and digits.
std::optional<double> ParseDecimal(const std::string& s) {
  // The characters are checked before strtod sees them, which shuts out exponents, hexadecimal,
  // "inf" and trailing text. "5." and ".5" pass, while "-" and "." fail for want of a digit.
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::size_t i = (s[0] == '-') ? 1 : 0;
  bool digits = false, point = false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] >= '0' && s[k] <= '9') {
      digits = true;
    } else if (s[k] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return std::strtod(s.c_str(), nullptr);
}

// value as a whole number of steps (1/scale), when it is one.
std::optional<long> Steps(double value, int scale) {
  // Most decimal fractions are inexact in binary, so the product may miss the whole number by a
  // hair; the tolerance absorbs that. With scale 10, 4.7 gives 47, while 4.75 gives 47.5 and is
  // refused.
  double k = value * scale;
  double r = std::nearbyint(k);
  if (std::fabs(k - r) > 1e-6) return std::nullopt;
  return static_cast<long>(r);
}

// Upper case first, then at most one lower case letter: "Ca" and "Y" pass, "SO" does not, being
// two symbols.
bool IsSimpleSymbol(std::string_view f) {
  // One element symbol (or a one-letter abbreviation such as Y): no digit to mistake for the charge.
  return (f.size() == 1 && f[0] >= 'A' && f[0] <= 'Z') ||
         (f.size() == 2 && f[0] >= 'A' && f[0] <= 'Z' && f[1] >= 'a' && f[1] <= 'z');
}

// Writes capacity + 1 bytes at out and cuts a longer text. The length byte holds the capacity, not
// the size of the text: "Na+" with capacity 11 becomes the byte 11, three characters and eight
// blanks.
void PutText(std::uint8_t* out, std::string_view text, int capacity) {
  // Length byte, then the text padded with blanks to the capacity.
  out[0] = static_cast<std::uint8_t>(capacity);
  for (int i = 0; i < capacity; ++i)
    out[1 + i] = static_cast<std::uint8_t>(i < static_cast<int>(text.size()) ? text[i] : ' ');
}

// ---- acidbase.csv ---------------------------------------------------------

void ReadAcidBase(const SourceFile& file, Database& db, std::vector<Diagnostic>& errors) {
  Reporter rep(file.name, errors);
  std::set<std::string> bases;
  for (const Line& l : DataLines(file, rep)) {
    const auto& f = l.fields;
    if (f.size() != 8) {
      rep.Error(l.number, "expected 8 fields (class,name,base,pK1,pK2,pK3,pK4,source), found " +
                              std::to_string(f.size()));
      continue;
    }
    AcidBaseClass c;
    c.line = l.number;
    // The number expected next comes from the classes kept so far. A line dropped by continue
    // leaves it unchanged, so the lines after it are reported too: if class 3 has a missing field,
    // class 4 is told that 3 was expected.
    int expected = static_cast<int>(db.classes.size()) + 1;
    auto number = ParseInt(f[0]);
    if (!number || *number != expected) {
      rep.Error(l.number, "class '" + f[0] + "': classes are numbered 1, 2, 3... in order; expected " +
                              std::to_string(expected));
      continue;
    }
    c.number = *number;
    if (c.number > 249) rep.Error(l.number, "class above 249");
    // The size is that of the converted name, one byte per character, so an accented letter counts
    // once although it takes two bytes in the source.
    if (!Utf8ToCp437(f[1], c.full_name) || c.full_name.empty() || c.full_name.size() > 21)
      rep.Error(l.number, "name '" + f[1] + "': 1 to 21 characters of the PC character set");
    c.base = f[2];
    if (std::string why = CheckConstituentName(c.base); !why.empty())
      rep.Error(l.number, "base '" + c.base + "': " + why);
    else if (!bases.insert(c.base).second)
      rep.Error(l.number, "base '" + c.base + "' already names another class");
    // ended records an empty pK and previous the last accepted one in tenths. Together they demand
    // that the values fill the slots from the left and rise: 2.1, 7.2, 12.3 become 21, 72, 123.
    bool ended = false;
    int previous = 0;
    for (int j = 0; j < 4; ++j) {
      const std::string& s = f[3 + j];
      if (s.empty()) {
        ended = true;
        continue;
      }
      std::string what = "pK" + std::to_string(j + 1) + " '" + s + "'";
      auto v = ParseDecimal(s);
      if (!v) {
        rep.Error(l.number, what + " is not a number");
        continue;
      }
      auto k = Steps(*v, 10);
      if (!k) {
        rep.Error(l.number, what + " is not given to 0.1 (the file stores pK x 10)");
        continue;
      }
      if (*k < 1 || *k > 255) {
        rep.Error(l.number, what + " outside 0.1..25.5");
        continue;
      }
      if (ended) rep.Error(l.number, what + " follows an empty pK: the values must come first");
      if (*k <= previous) rep.Error(l.number, what + " not above the previous pK: the values go in increasing order");
      previous = static_cast<int>(*k);
      c.pk_tenths[j] = static_cast<int>(*k);
    }
    // Accepted values are at least 1, so previous is still 0 exactly when no pK was accepted.
    if (c.number <= 2 && previous != 0) rep.Error(l.number, "the strong acid and base classes (1, 2) have no pK");
    if (f[7].empty()) rep.Error(l.number, "no source");
    // A class with a reported error in its name, base or pKs is still added. This keeps the
    // numbering in step and lets the later readers find its base; the error count refuses the
    // whole database anyway.
    db.classes.push_back(c);
  }
  if (db.classes.size() < 2) rep.Error(0, "classes 1 (strong acid) and 2 (strong base) are required");
}

// Also finds classes 1 and 2, so callers that need a system with pKs test the number themselves.
// The pointer goes into db.classes and holds while that vector is unchanged, as it is once
// ReadAcidBase is done.
const AcidBaseClass* ClassByBase(const Database& db, std::string_view base) {
  for (const auto& c : db.classes)
    if (c.base == base) return &c;
  return nullptr;
}

// ---- pairs.csv --------------------------------------------------------------

void ReadPairs(const SourceFile& file, Database& db, std::vector<Diagnostic>& errors) {
  Reporter rep(file.name, errors);
  std::vector<Line> lines = DataLines(file, rep);
  // Row 1 is taken from the start, so constants may name HO- without a declaration. It is not put
  // into db.ligands, and the check that a product provides each ligand therefore skips it.
  std::map<std::string, int> ligand_rows{{"HO-", 1}};
  std::map<std::string, int> cation_columns;
  std::set<int> rows_used{1}, columns_used;
  std::set<int> pks_seen;
  std::set<std::pair<int, int>> logb_seen;

  // Declarations first, so that constants may come in any order.
  for (const Line& l : lines) {
    // SplitCsv yields at least one field even for the shortest line, so f[0] exists before the
    // field count is tested.
    const auto& f = l.fields;
    if (f[0] == "ligand") {
      if (f.size() != 3) {
        rep.Error(l.number, "expected ligand,ROW,NAME");
        continue;
      }
      auto row = ParseInt(f[1]);
      const AcidBaseClass* c = ClassByBase(db, f[2]);
      // The tests run in this order and the inserts are part of them: a row number in range counts
      // as used even when the name on the same line is then refused.
      if (!row || *row < 2 || *row > kPksRows) {
        rep.Error(l.number, "ligand row '" + f[1] + "' outside 2..40 (row 1 is the hydroxide ion)");
      } else if (!rows_used.insert(*row).second) {
        rep.Error(l.number, "ligand row " + f[1] + " declared twice");
      } else if (c == nullptr || c->number <= 2) {
        rep.Error(l.number, "ligand '" + f[2] + "' is the base form of no acid-base system (class 3 and up)");
      } else if (!ligand_rows.emplace(f[2], *row).second) {
        rep.Error(l.number, "ligand '" + f[2] + "' declared twice");
      } else {
        // The class number is kept with the ligand so that ReadCatalogue can require a product to
        // belong to the same acid-base system.
        db.ligands.push_back({*row, f[2], c->number, l.number});
      }
    } else if (f[0] == "cation") {
      if (f.size() != 3) {
        rep.Error(l.number, "expected cation,COLUMN,NAME");
        continue;
      }
      auto col = ParseInt(f[1]);
      // The spelling is checked before ChargeOf is asked, since the charge is read from the last
      // two characters and means something only for a well-formed name.
      if (!col || *col < 1 || *col > kPksColumns) {
        rep.Error(l.number, "cation column '" + f[1] + "' outside 1..40");
      } else if (!columns_used.insert(*col).second) {
        rep.Error(l.number, "cation column " + f[1] + " declared twice");
      } else if (std::string why = CheckConstituentName(f[2]); !why.empty()) {
        rep.Error(l.number, "cation '" + f[2] + "': " + why);
      } else if (ChargeOf(f[2]) <= 0) {
        rep.Error(l.number, "cation '" + f[2] + "' carries no positive charge");
      } else if (!cation_columns.emplace(f[2], *col).second) {
        rep.Error(l.number, "cation '" + f[2] + "' declared twice");
      } else {
        db.cations.push_back({*col, f[2], l.number});
      }
    }
  }

  for (const Line& l : lines) {
    const auto& f = l.fields;
    // The first pass has dealt with the declarations, faulty ones included, so they are not
    // reported a second time.
    if (f[0] == "ligand" || f[0] == "cation") continue;
    if (f[0] != "pKs" && f[0] != "logb") {
      rep.Error(l.number, "unknown line kind '" + f[0] + "' (ligand, cation, pKs or logb)");
      continue;
    }
    if (f.size() != 6) {
      rep.Error(l.number, "expected " + f[0] + ",LIGAND,CATION," + (f[0] == "pKs" ? "L:M" : "N") +
                              ",VALUE,SOURCE, found " + std::to_string(f.size()) + " fields");
      continue;
    }
    auto lig = ligand_rows.find(f[1]);
    auto cat = cation_columns.find(f[2]);
    if (lig == ligand_rows.end()) {
      rep.Error(l.number, "ligand '" + f[1] + "' is not declared");
      continue;
    }
    if (cat == cation_columns.end()) {
      rep.Error(l.number, "cation '" + f[2] + "' is not declared");
      continue;
    }
    // No continue here: a missing source does not hide errors in the value or the stoichiometry of
    // the same line.
    if (f[5].empty()) rep.Error(l.number, "no source");
    // Pairs lie row by row, ligand rows first. With the 40 columns that the messages speak of,
    // ligand row 3 and cation column 5 give 2 * 40 + 4 = 84. PksImage writes the records in this
    // order, so the index is the pair's place in the file.
    int index = (lig->second - 1) * kPksColumns + (cat->second - 1);
    PairRecord& rec = db.pairs[static_cast<std::size_t>(index)];
    auto value = ParseDecimal(f[4]);
    if (!value) {
      rep.Error(l.number, "value '" + f[4] + "' is not a number");
      continue;
    }
    if (f[0] == "pKs") {
      // Without a colon both counts stay empty and are refused below; so is "2:", whose second
      // part is an empty string.
      auto colon = f[3].find(':');
      std::optional<int> nl, nm;
      if (colon != std::string::npos) {
        nl = ParseInt(f[3].substr(0, colon));
        nm = ParseInt(f[3].substr(colon + 1));
      }
      if (!nl || !nm || *nl < 1 || *nl > 6 || *nm < 1 || *nm > 6) {
        rep.Error(l.number, "stoichiometry '" + f[3] + "': L:M, ligand and cation particles 1..6");
        continue;
      }
      auto k = Steps(*value, 10);
      if (!k) {
        rep.Error(l.number, "pKs " + f[4] + " is not given to 0.1 (the file stores pKs x 10)");
        continue;
      }
      // The upper limit is the largest signed 16-bit number, the type of pks_tenths; 0 is refused
      // as well.
      if (*k < 1 || *k > 32767) {
        rep.Error(l.number, "pKs " + f[4] + " outside 0.1..3276.7");
        continue;
      }
      // The pair is marked only after the other checks, so a refused line does not make a later
      // correct one look like a duplicate.
      if (!pks_seen.insert(index).second) {
        rep.Error(l.number, "a second pKs for " + f[1] + " / " + f[2] + " (the file holds one precipitate per pair)");
        continue;
      }
      rec.ligand_count = static_cast<std::uint8_t>(*nl);
      rec.cation_count = static_cast<std::uint8_t>(*nm);
      rec.pks_tenths = static_cast<std::int16_t>(*k);
    } else {
      auto n = ParseInt(f[3]);
      if (!n || *n < 1 || *n > 6) {
        rep.Error(l.number, "complex M L" + f[3] + ": N must be 1..6");
        continue;
      }
      // Scale 5 means steps of 0.2, which lets values up to 51.0 fit one byte: 4.2 is stored as 21
      // and 51.0 as 255, while 4.3 would be 21.5 and is refused.
      auto k = Steps(*value, 5);
      if (!k) {
        rep.Error(l.number, "log beta " + f[4] + " is not given to 0.2 (the file stores log beta x 5)");
        continue;
      }
      if (*k < 1 || *k > 255) {
        rep.Error(l.number, "log beta " + f[4] + " outside 0.2..51.0 (0 and below cannot be stored)");
        continue;
      }
      // The key holds N besides the pair, so one pair may have up to six values, one for each
      // complex.
      if (!logb_seen.insert({index, *n}).second) {
        rep.Error(l.number, "log beta" + f[3] + " for " + f[1] + " / " + f[2] + " given twice");
        continue;
      }
      // N runs from 1 to 6 and the slots from 0 to 5.
      rec.logb_fifths[static_cast<std::size_t>(*n - 1)] = static_cast<std::uint8_t>(*k);
    }
  }
}

// ---- catalogue.csv ----------------------------------------------------------

void ReadCatalogue(const SourceFile& file, Database& db, std::vector<Diagnostic>& errors) {
  Reporter rep(file.name, errors);
  std::set<int> cells, numbers;
  std::set<std::string> names;
  // The three maps hold pointers into db.ligands and db.cations. Nothing may be added to those
  // vectors while this function runs, or the pointers would dangle.
  std::map<std::string, const Ligand*> ligands;
  for (const auto& l : db.ligands) ligands[l.name] = &l;
  std::map<std::string, const Cation*> cations;
  for (const auto& c : db.cations) cations[c.name] = &c;
  // One ligand per class is enough: base names are unique among the classes and a ligand name is
  // accepted once, so two ligands of one class make an error in an earlier reader.
  std::map<int, const Ligand*> ligand_of_class;
  for (const auto& l : db.ligands) ligand_of_class[l.acidbase_class] = &l;

  for (const Line& l : DataLines(file, rep)) {
    const auto& f = l.fields;
    // The last two fields come together or not at all; ten fields are refused.
    if (f.size() != 9 && f.size() != 11) {
      rep.Error(l.number, "expected 9 or 11 fields (col,row,number,name,kind,acidbase,protons,ligand,cation[,cond,eps]), found " +
                              std::to_string(f.size()));
      continue;
    }
    Product p;
    p.line = l.number;
    auto col = ParseInt(f[0]);
    auto row = ParseInt(f[1]);
    if (!col || *col < 1 || *col > kGridColumns || !row || *row < 1 || *row > kGridRows) {
      rep.Error(l.number, "cell (" + f[0] + "," + f[1] + ") outside the grid of 4 columns x 64 rows");
      continue;
    }
    p.column = *col;
    p.row = *row;
    if (p.row > kPickableRows) {
      rep.Error(l.number, "row " + f[1] + ": rows 63 and 64 are never shown and cannot be picked");
      continue;
    }
    if (p.column == 4 && p.row == 1) {
      rep.Error(l.number, "cell (4,1) is the new-product entry");
      continue;
    }
    // The cell, the number and the name are claimed as soon as each has passed its own test. A
    // line refused further down still holds them, and a later line that uses one of them is
    // reported as well.
    if (!cells.insert(p.Entry()).second) {
      rep.Error(l.number, "cell (" + f[0] + "," + f[1] + ") already holds a product");
      continue;
    }
    auto number = ParseInt(f[2]);
    if (!number || *number < 1 || *number > 253) {
      rep.Error(l.number, "number '" + f[2] + "' outside 1..253 (254 and 255 are reserved)");
      continue;
    }
    if (!numbers.insert(*number).second) {
      rep.Error(l.number, "number " + f[2] + " already given to another product");
      continue;
    }
    p.number = *number;
    // The length is measured after conversion, in bytes of the PC character set, because the
    // record has room for 11 of them.
    if (!Utf8ToCp437(f[3], p.name) || p.name.empty() || p.name.size() > 11 ||
        p.name.find_first_of(" \t") != std::string::npos) {
      rep.Error(l.number, "name '" + f[3] + "': 1 to 11 characters of the PC character set, no blank");
      continue;
    }
    // Products are picked by name in the calculator and told apart by name on
    // the screens: a second product of the same name could never be chosen.
    if (!names.insert(p.name).second) {
      rep.Error(l.number, "name '" + f[3] + "' already given to another product");
      continue;
    }
    const std::string& kind = f[4];
    const std::string& acidbase = f[5];
    const std::string& protons = f[6];
    const std::string& ligand = f[7];
    const std::string& cation = f[8];
    if (kind == "strong_acid" || kind == "strong_base" || kind == "plain") {
      if (!acidbase.empty() || !protons.empty()) {
        rep.Error(l.number, kind + " takes no acid-base system nor protons");
        continue;
      }
      // Strong acids and bases take the numbers of classes 1 and 2, and a plain product takes 0,
      // which no class has.
      p.ciab = kind == "strong_acid" ? 1 : kind == "strong_base" ? 2 : 0;
    } else if (kind == "acidbase") {
      const AcidBaseClass* c = ClassByBase(db, acidbase);
      if (c == nullptr || c->number <= 2) {
        rep.Error(l.number, "acid-base system '" + acidbase + "' is the base form of no class of acidbase.csv");
        continue;
      }
      auto h = ParseInt(protons);
      if (!h || *h < 0 || *h > 4) {
        rep.Error(l.number, "protons '" + protons + "' outside 0..4");
        continue;
      }
      p.ciab = c->number;
      p.cjab = *h;
    } else {
      rep.Error(l.number, "kind '" + kind + "' (strong_acid, strong_base, acidbase or plain)");
      continue;
    }
    if (!ligand.empty()) {
      if (ligand == "HO-") {
        if (kind != "strong_base") {
          rep.Error(l.number, "only a strong base provides the hydroxide row");
          continue;
        }
        p.cipr = 1;
      } else {
        auto it = ligands.find(ligand);
        if (it == ligands.end()) {
          rep.Error(l.number, "ligand '" + ligand + "' is not declared in the pair table");
          continue;
        }
        // Declared ligands belong to class 3 or above, so this also refuses a ligand on a strong
        // or plain product, whose ciab is 0, 1 or 2.
        if (it->second->acidbase_class != p.ciab) {
          rep.Error(l.number, "ligand '" + ligand + "' needs the acid-base system '" + ligand +
                                  "' (its record names the ligand)");
          continue;
        }
        p.cipr = it->second->row;
      }
    } else if (auto it = ligand_of_class.find(p.ciab); p.ciab > 2 && it != ligand_of_class.end()) {
      // Reached with an empty ligand field when the product's system does have a declared ligand.
      // The test p.ciab > 2 leaves plain and strong products alone.
      rep.Error(l.number, "a product of the system '" + acidbase + "' must provide the ligand '" + it->second->name + "'");
      continue;
    }
    if (!cation.empty()) {
      auto it = cations.find(cation);
      if (it == cations.end()) {
        rep.Error(l.number, "cation '" + cation + "' is not declared in the pair table");
        continue;
      }
      // Cation names are plain ASCII by CheckConstituentName, so comparing with the unconverted
      // field f[3] amounts to comparing with the stored name.
      if (kind != "plain" || cation != f[3]) {
        rep.Error(l.number, "the product of cation '" + cation + "' is plain and bears its name (it names the constituent)");
        continue;
      }
      if (p.Entry() < 100) {
        rep.Error(l.number, "a cation stands at grid entry 100 or later (row 25, column 4 on); this is entry " +
                                std::to_string(p.Entry()));
        continue;
      }
      p.cjpr = it->second->column;
    }
    if (f.size() == 11) {
      auto cond = ParseInt(f[9]);
      auto eps = ParseInt(f[10]);
      if (!cond || !eps || *cond < 0 || *cond > 255 || *eps < 0 || *eps > 255) {
        rep.Error(l.number, "cond and eps are 0..255");
        continue;
      }
      p.ccond = *cond;
      p.ceps = *eps;
    }
    // Products arrive here only after passing all the tests, unlike classes, which are added even
    // with some errors.
    db.products.push_back(p);
  }

  // Every ligand and cation must be reachable from a product.
  for (const auto& lig : db.ligands) {
    // The information screen names a ligand row after the first such entry among 3..249.
    bool found = false;
    // Refused lines are not among db.products, so an error in the one product that provides a
    // ligand brings up this message too.
    for (const auto& p : db.products) found = found || (p.cipr == lig.row && p.Entry() >= 3 && p.Entry() <= 249);
    if (!found) rep.Error(0, "no product at grid entries 3..249 provides the ligand '" + lig.name + "'");
  }
  for (const auto& cat : db.cations) {
    bool found = false;
    for (const auto& p : db.products) found = found || p.cjpr == cat.column;
    if (!found) rep.Error(0, "no product provides the cation '" + cat.name + "'");
  }
}

}  // namespace

std::string Format(const Diagnostic& d) {
  return d.line > 0 ? d.file + ":" + std::to_string(d.line) + ": " + d.reason : d.file + ": " + d.reason;
}

// Returns false at the first malformed, control or unmapped character; out then holds what was
// converted before it. The lead byte tells how many bytes follow. For C3 A9, 3 * 64 + 41 = 233 =
// 0xE9, found at index 2 of the table, so the result is 0x82.
bool Utf8ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      // The sequence is cut off by the end of the text; the test must precede the read of the next
      // byte.
      if (i + k >= utf8.size()) return false;
      auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp < 0x80) {
      if (cp < 0x20 || cp == 0x7F) return false;  // no control characters in names
      out.push_back(static_cast<char>(cp));
      continue;
    }
    int code = -1;
    for (int k = 0; k < 128; ++k)
      if (kCp437High[k] == cp) code = 0x80 + k;
    if (code < 0) return false;
    // Codes from 0x80 up may be negative as char, which is why PutText casts to an unsigned byte
    // when it stores them.
    out.push_back(static_cast<char>(code));
  }
  return true;
}

// The number of fields is the number of commas outside quotes plus one: an empty line gives one
// empty field and "a," gives two. Blanks around a field are dropped, those inside quotes are kept.
bool SplitCsv(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  std::size_t i = 0;
  for (;;) {
    field.clear();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        // Two quotes in a row stand for one quote in the text; a single one closes the field.
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(line[i++]);
      }
      while (i < line.size() && line[i] != ',') {
        if (line[i] != ' ' && line[i] != '\t') return false;  // text after a closing quote
        ++i;
      }
    } else {
      while (i < line.size() && line[i] != ',') field.push_back(line[i++]);
      while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    }
    fields.push_back(field);
    if (i >= line.size()) return true;
    // Both branches stop at a comma or at the end of the line, and the end has returned above, so
    // this character is a comma. If it is the last one, the next round adds an empty field.
    ++i;  // the comma
  }
}

// Reads the charge from the end of the part before the first blank: "Ca2+" gives 2, "Na+" gives 1,
// a name without a sign 0. A bare "NO3-" would give -3, so CheckConstituentName insists on
// "(NO3)-".
int ChargeOf(std::string_view name) {
  std::size_t blank = name.find(' ');
  std::string_view head = name.substr(0, blank);
  if (head.empty()) return 0;
  char sign = head.back();
  int z = sign == '-' ? -1 : sign == '+' ? 1 : 0;
  if (z != 0 && head.size() >= 2) {
    char d = head[head.size() - 2];
    if (d >= '2' && d <= '4') z *= d - '0';
  }
  return z;
}

// Returns an empty string for a good name and otherwise the reason, ready to be put into a
// message.
std::string CheckConstituentName(std::string_view name) {
  if (name.empty() || name.size() > 11) return "1 to 11 characters";
  for (char c : name)
    if (c < 33 || c > 126) return "printable characters without blank";
  char last = name.back();
  if (last != '+' && last != '-') {
    // Without a sign at the end there is no charge to mistake, so a neutral name such as "NH3" may
    // end in a digit.
    if (name.find_first_of("+-") != std::string_view::npos) return "a charge goes at the end";
    return {};  // neutral
  }
  std::string_view body = name.substr(0, name.size() - 1);
  if (body.empty()) return "a charge needs a formula";
  if (body.find_first_of("+-") != std::string_view::npos) return "one charge, at the end";
  // A digit here is what ChargeOf will take as the charge. "(SO4)2-" passes as a bracketed formula
  // with charge 2; "SO42-" leaves "SO4" before the digit, neither bracketed nor a single symbol,
  // and is refused.
  char d = body.back();
  if (d >= '0' && d <= '9') {
    if (d < '2' || d > '4')
      return std::string("charge digit ") + d + ": only 2, 3 and 4 are read (a single charge has no digit)";
    std::string_view formula = body.substr(0, body.size() - 1);
    if (formula.empty()) return "a charge needs a formula";
    // The minimum of three characters shuts out empty parentheses.
    bool bracketed = formula.size() >= 3 && formula.front() == '(' && formula.back() == ')';
    if (!bracketed && !IsSimpleSymbol(formula))
      return "the digit before the sign is read as the charge: write a formula of several atoms in "
             "parentheses, as (" + std::string(formula) + ")" + d + last;
  }
  return {};
}

bool BuildDatabase(const Sources& sources, Database& db, std::vector<Diagnostic>& errors) {
  db = Database{};
  // Success means that this call added no error, so the list may already hold entries. On failure
  // db keeps what was accepted and must not be turned into images.
  std::size_t before = errors.size();
  ReadAcidBase(sources.acidbase, db, errors);
  ReadPairs(sources.pairs, db, errors);
  ReadCatalogue(sources.catalogue, db, errors);
  return errors.size() == before;
}

std::vector<std::uint8_t> CatalogueImage(const Database& db) {
  std::vector<std::uint8_t> out(db.products.size() * kCatalogueRecordBytes);
  std::uint8_t* r = out.data();
  for (const Product& p : db.products) {
    // The number goes out low byte first, put together by shifts so that the byte order of the
    // building machine does not matter. The high byte is 0, as numbers stop at 253.
    auto cind = static_cast<std::uint16_t>(p.number);
    r[0] = static_cast<std::uint8_t>(cind & 0xFF);
    r[1] = static_cast<std::uint8_t>(cind >> 8);
    // Takes 12 bytes, 2 to 13, counting the length byte; the single-byte values therefore start at
    // 14.
    PutText(r + 2, p.name, 11);
    r[14] = static_cast<std::uint8_t>(p.column);
    r[15] = static_cast<std::uint8_t>(p.row);
    r[16] = static_cast<std::uint8_t>(p.ciab);
    r[17] = static_cast<std::uint8_t>(p.cjab);
    r[18] = static_cast<std::uint8_t>(p.cipr);
    r[19] = static_cast<std::uint8_t>(p.cjpr);
    r[20] = static_cast<std::uint8_t>(p.ccond);
    r[21] = static_cast<std::uint8_t>(p.ceps);
    r += kCatalogueRecordBytes;
  }
  return out;
}

std::vector<std::uint8_t> PkaImage(const Database& db) {
  std::vector<std::uint8_t> out(db.classes.size() * kPkaRecordBytes);
  std::uint8_t* r = out.data();
  for (const AcidBaseClass& c : db.classes) {
    // The full name keeps its own length: it is no constituent name.
    PutText(r, c.full_name, 21);
    // Must come after PutText, which has just put the capacity 21 here. The padding stays, so the
    // base still starts at byte 22.
    r[0] = static_cast<std::uint8_t>(c.full_name.size());
    PutText(r + 22, c.base, 11);
    // The base fills bytes 22 to 33, so the four pKs follow at 34 to 37.
    for (int j = 0; j < 4; ++j) r[34 + j] = static_cast<std::uint8_t>(c.pk_tenths[static_cast<std::size_t>(j)]);
    r += kPkaRecordBytes;
  }
  return out;
}

std::vector<std::uint8_t> PksImage(const Database& db) {
  std::vector<std::uint8_t> out(db.pairs.size() * kPksRecordBytes);
  std::uint8_t* r = out.data();
  // Pairs without constants are written too. A record carries neither row nor column, so leaving
  // one out would shift all those after it to the wrong pair.
  for (const PairRecord& p : db.pairs) {
    auto pks = static_cast<std::uint16_t>(p.pks_tenths);
    r[0] = p.ligand_count;
    r[1] = p.cation_count;
    // Low byte first: a pKs of 33.0 is held as 330 and written as 74, 1, since 256 + 74 = 330.
    r[2] = static_cast<std::uint8_t>(pks & 0xFF);
    r[3] = static_cast<std::uint8_t>(pks >> 8);
    for (int n = 0; n < 6; ++n) r[4 + n] = p.logb_fifths[static_cast<std::size_t>(n)];
    r += kPksRecordBytes;
  }
  return out;
}

}  // namespace kx::species
