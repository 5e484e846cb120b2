// Text console with the classic CRT semantics: coordinates relative to the
// current window, wrap at its right edge, scroll at its bottom. Texts are CP437.
#pragma once

#include <cstdint>
#include <string_view>

namespace kx {

// Colour numbers of the 16-colour palette.
enum Colour : std::uint8_t {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

void ClrScr();                                   // clears the window, cursor to its top left
void ClrEol();                                   // clears from the cursor to the window's right edge
void Window(int x1, int y1, int x2, int y2);     // absolute screen coordinates; invalid ones are ignored
void GotoXY(int x, int y);                       // window-relative; outside the window is ignored
int WhereX();                                    // window-relative column
int WhereY();                                    // window-relative row
void TextColor(int c);                           // foreground 0..15 (16 adds blink)
void TextBackground(int c);                      // background 0..7
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
void Write(std::string_view cp437);              // writes at the cursor; 7 bell, 8 back, 10 line feed, 13 return
void WriteChar(char c);
void WriteLn(std::string_view cp437 = {});
void WriteUtf8(std::string_view utf8);           // converts, then writes
void CursorVisible(bool on);

// Direct cell access for screens that read back what is shown (and tests).
std::uint8_t CellChar(int col, int row);         // absolute 1-based
std::uint8_t CellAttr(int col, int row);

}  // namespace kx
