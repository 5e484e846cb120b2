// Emulated 9-pin ESC/P dot-matrix printer: a byte stream in, the printed
// pages out. No host service is used here; printer.cpp turns the pages into
// a PDF. Positions are in printer units: 1/720 inch across (a multiple of
// every graphics density), 1/216 inch down (the line-spacing unit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

constexpr int kEscpUnitsPerInchX = 720;
constexpr int kEscpUnitsPerInchY = 216;
constexpr int kEscpCharWidth = kEscpUnitsPerInchX / 10;  // 10 characters per inch
constexpr int kEscpLineWidth = 8 * kEscpUnitsPerInchX;   // 80 columns: the right margin
constexpr int kEscpDotHeight = kEscpUnitsPerInchY / 72;   // pins are 1/72 inch apart

// The printed page in PDF points, for the PDF writers: an A4 sheet, the
// 8-inch line centred on it, its top a third of an inch below the sheet's.
constexpr double kEscpSheetWidthPt = 595.276;   // 210 mm
constexpr double kEscpSheetHeightPt = 841.890;  // 297 mm
constexpr double kEscpLeftPt = (kEscpSheetWidthPt - 8 * 72.0) / 2;
constexpr double kEscpTopPt = 24.0;
inline double EscpXPt(int x) { return kEscpLeftPt + x * 72.0 / kEscpUnitsPerInchX; }
inline double EscpYPt(int y) { return kEscpTopPt + y * 72.0 / kEscpUnitsPerInchY; }  // down from the top

// A run of characters (CP437 bytes) printed side by side from x on the line
// whose top is y.
struct EscpText {
  int x = 0;
  int y = 0;
  std::string chars;
};

// One graphics line: per column a byte of 8 pins, the most significant bit the
// top pin; columns are 720 / dpi units apart.
struct EscpBitImage {
  int x = 0;
  int y = 0;
  int dpi = 60;
  std::vector<std::uint8_t> columns;
};

struct EscpPage {
  std::vector<EscpText> text;
  std::vector<EscpBitImage> images;
};

struct EscpOptions {
  // Printable length of a sheet; a line that would run past it goes to the next.
  int page_length = 2381;  // an A4 sheet less a third of an inch at the top and bottom
};

struct EscpDocument {
  std::vector<EscpPage> pages;
  int skipped_commands = 0;  // escape sequences read and ignored
};

// Horizontal density of ESC * m for m = 0..7, dots per inch; 0 for others.
int EscpDensity(int m);

// Interprets the stream: printable bytes (CP437) at 10 characters per inch,
// CR, LF, FF, HT, BS, ESC 2, ESC 3 n, ESC J n, ESC @, ESC K/L/Y/Z and
// ESC * m bit images; other commands are skipped with their parameters. A
// character or a graphics line that starts at the right margin goes to the
// next line first, as the print head wraps; dots past the margin are lost.
EscpDocument InterpretEscp(const std::vector<std::uint8_t>& bytes, const EscpOptions& options = {});

}  // namespace kx
