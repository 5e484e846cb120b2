// Graphics library with the classic BGI operations over the machine's
// indexed-colour framebuffer. Coordinates are pixels relative to the
// viewport; the default font is the 8 x 8 CP437 bitmap font.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kx {

// Drivers.
enum : int { DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5, IBM8514 = 6,
             HERCMONO = 7, ATT400 = 8, VGA = 9, PC3270 = 10 };
// Result codes.
enum : int { grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
             grInvalidDriver = -4, grNoLoadMem = -5, grError = -11, grInvalidMode = -10 };
// Fill patterns, line styles and widths, fonts, directions, justification, put modes.
enum : int { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum : int { SOLID_LINE = 0, DOTTED_LINE = 1, CENTER_LINE = 2, DASHED_LINE = 3, USERBIT_LINE = 4 };
enum : int { NORM_WIDTH = 1, THICK_WIDTH = 3 };
enum : int { DEFAULT_FONT = 0 };
enum : int { HORIZ_DIR = 0, VERT_DIR = 1 };
enum : int { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };
enum : int { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };

// Current settings, as the library reports them (coordinates absolute).
struct ViewPortType { int x1, y1, x2, y2; bool clip; };
struct FillSettingsType { int pattern, color; };
struct LineSettingsType { int linestyle; unsigned upattern; int thickness; };
struct TextSettingsType { int font, direction, charsize, horiz, vert; };

// Saved screen area (format of our own; starts with its width and height).
using Image = std::vector<std::uint8_t>;

// Fails with grNotDetected while the host cannot show graphics (set by a
// presenter that has no display); true by default.
void SetGraphicsHostAvailable(bool available);

// driver DETECT chooses VGA mode 2 (640 x 480, 16 colours). On failure the
// driver variable receives the (negative) result code.
void InitGraph(int& driver, int& mode, std::string_view path);
int GraphResult();            // result of the last operation, then reset to grOk
void CloseGraph();
void RestoreCrtMode();        // back to the text screen, graphics kept for SetGraphMode
void SetGraphMode(int mode);  // back to graphics (screen cleared)
int GetGraphMode();
int GetMaxX();
int GetMaxY();
int GetMaxColor();
void ClearDevice();
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
void ClearViewPort();
void SetColor(int colour);
int GetColor();
void SetBkColor(int colour);
int GetBkColor();
void SetFillStyle(int pattern, int colour);
void SetLineStyle(int style, unsigned pattern, int thickness);
void SetTextStyle(int font, int direction, int size);
void SetTextJustify(int horiz, int vert);
void GetViewSettings(ViewPortType& view);
void GetFillSettings(FillSettingsType& fill);
void GetLineSettings(LineSettingsType& line);
void GetTextSettings(TextSettingsType& text);
int TextHeight(std::string_view cp437);
int TextWidth(std::string_view cp437);
void OutTextXY(int x, int y, std::string_view cp437);
void OutText(std::string_view cp437);  // at the current point, which advances for left-justified text
void MoveTo(int x, int y);
int GetX();
int GetY();
void Line(int x1, int y1, int x2, int y2);
void LineTo(int x, int y);
void Rectangle(int x1, int y1, int x2, int y2);
void Bar(int x1, int y1, int x2, int y2);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);
unsigned ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, Image& image);
void PutImage(int x, int y, const Image& image, int op);

}  // namespace kx
