// Text-screen helpers used by every screen: colours, the status line, the
// key reader, number entry in place, boxes, the vessel pictures, number
// formatting, and the option cell from which every menu bar is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/state.h"
#include "platform/cp437.h"  // Cp437(): source literals are UTF-8, screen texts CP437
#include "titration/text.h"  // Trimmed(), Compact()

namespace kx {

// The text screen from cell (x, y) to its end, characters and colours, taken
// when made; Restore() puts them back. An entry echoes every key typed, so a
// long one runs past its field over what follows it: a caller keeps the tail
// after its field and restores it when the entry ends. Full-screen window.
class SavedTail {
 public:
  SavedTail(int x, int y);
  void Restore() const;

 private:
  int first_;  // row-major index of (x, y), 0 for (1, 1)
  std::vector<std::uint16_t> cells_;  // character in the low byte, attribute in the high one
};

void INVERSE(bool reverse);     // reverse or normal text colours (CHOICOUL)
void SINVERSE();                // status-line colours
void AIDE();                    // help key: the page of the screen in use (frame/help.h)
void MES(std::string_view text);  // text (CP437) centred on the status line, row 23
char CAR();                     // one key; an extended key comes back as its scan code
// One key as CAR reads it, with whether it was an extended key: where a
// typed letter means something, "P" must not act as the down arrow.
struct KeyRead {
  char code = 0;          // the character, or the scan code of an extended key
  bool extended = false;
  bool Is(std::uint8_t scan) const { return extended && static_cast<std::uint8_t>(code) == scan; }
};
KeyRead CARX();
// A key as CAR reads it, F1 aside: the help is shown and the next key read,
// so a question or a view stays as it was when the help closes.
char CARNOTF1();
// Integer entry at the cursor: n changes only to a typed 16-bit integer;
// Enter on an empty field, Escape, or a text that is not one keep it (the
// latter said on the status line and asked again). An extended key ending a
// typed value leaves its scan code queued. True when n was set.
bool LIREN(integer& n, char first);
// Real entry at the cursor, the same rules for a finite real; a comma is a
// decimal point. True when x was set.
bool LIRER(double& x, char first);

// --- Typed numbers, shared by every number entry ---------------------------
enum class NumberRead { Ok, Empty, NotANumber, OutOfRange };
// Keys that can start or continue a real: + - . , digits E e.
bool IsRealKey(char c);
// The whole text read as one finite real; a comma reads as the point.
NumberRead ReadRealText(std::string_view text, double& x);
// The whole text read as one integer of -32768..32767.
NumberRead ReadIntegerText(std::string_view text, integer& n);
// Short French reason for a refused text (CP437), empty for Ok and Empty.
std::string NumberRefusal(NumberRead r);
// A number as short as it reads in a message ("%g": 0.5, 10, 1e-05).
std::string ShortNumber(double x);
// Short French reason for a value outside lo..hi (CP437); strict: the
// bounds themselves are refused too.
std::string RangeRefusal(double lo, double hi, bool strict);

// A refusal said on the status line, with a bell; Clear() puts the status
// line back as it was before the first Show() (only that row: an entry may
// sit on the rows below it).
class StatusNotice {
 public:
  void Show(std::string_view text);
  void Clear();

 private:
  std::vector<std::uint16_t> saved_;  // row 23, character in the low byte, attribute in the high one
  bool shown_ = false;
};
void CADRE(int x1, int y1, int x2, int y2, std::string_view title);  // box with a title
void BURETTE();                 // burette picture and its box (NRT lines)
void BECHER();                  // beaker picture and its box
std::string TRAITE(double x, int n);  // x formatted for a field of n characters
// Option cell i of n on row r (graphics) or rows 1-2 (text).
void ECROPTION(int n, int i, int r, bool graphics, bool normal, std::string_view text);


}  // namespace kx
