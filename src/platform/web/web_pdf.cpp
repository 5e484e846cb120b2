#include "platform/web/web_pdf.h"

#include <cstdio>
#include <vector>

#include "platform/cp437.h"
#include "platform/fonts.h"

#ifdef KX_WASI
#include "platform/printer.h"
#endif

namespace kx {
namespace {

constexpr double kLinePt = 12.0;  // a character cell is a sixth of an inch high
// Courier's advance is 600/1000 em: 7.2 points, a tenth of an inch, at 12 points.
constexpr double kFontPt = 12.0;
// Glyph tops at the line's top, as the pins print (Courier's ascent 629, descent 157).
constexpr double kBaselinePt = kLinePt * 629.0 / (629.0 + 157.0);

// PDF's y axis points up from the bottom of the sheet.
double TopPt(int y) { return kEscpSheetHeightPt - EscpYPt(y); }

// The WinAnsi byte of a CP437 character, 0 when Courier has no such glyph.
unsigned char WinAnsi(std::uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return c;
  char32_t u = Cp437ToUnicode(c);
  if (u >= 0xA0 && u <= 0xFF) return static_cast<unsigned char>(u);
  if (u == 0x0192) return 0x83;  // ƒ
  return 0;
}

void Append(std::string& out, const char* format, double a, double b, double c, double d) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  out += buf;
}

// One filled rectangle, top-left corner (x, top) in points.
void Rect(std::string& out, double x, double top, double w, double h) {
  Append(out, "%.3f %.3f %.3f %.3f re\n", x, top - h, w, h);
}

// The 8 x 16 screen glyph of c in the character cell at (x, top).
void BitmapGlyph(std::string& out, std::uint8_t c, double x, double top) {
  const BitmapFont& font = Font8x16();
  const double w = 72.0 / 10 / font.width, h = kLinePt / font.height;
  for (int row = 0; row < font.height;) {
    // Rows alike (the strokes of box drawing) make one taller rectangle.
    int rows = 1;
    while (row + rows < font.height && font.glyph[c][row + rows] == font.glyph[c][row]) ++rows;
    for (int col = 0; col < font.width;) {
      if (!font.Pixel(c, col, row)) {
        ++col;
        continue;
      }
      int end = col;
      while (end < font.width && font.Pixel(c, end, row)) ++end;
      Rect(out, x + col * w, top - row * h, (end - col) * w, rows * h);
      col = end;
    }
    row += rows;
  }
}

void TextRun(std::string& out, const std::string& run, double x, double top) {
  if (run.empty()) return;
  Append(out, "BT /F1 %.0f Tf 1 0 0 1 %.3f %.3f Tm (", kFontPt, x, top - kBaselinePt, 0);
  for (unsigned char c : run) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += ") Tj ET\n";
}

std::string PageContent(const EscpPage& page) {
  std::string text, shapes;
  for (const EscpText& t : page.text) {
    std::string run;
    double run_x = EscpXPt(t.x), top = TopPt(t.y);
    for (std::size_t i = 0; i < t.chars.size(); ++i) {
      auto c = static_cast<std::uint8_t>(t.chars[i]);
      double x = EscpXPt(t.x + static_cast<int>(i) * kEscpCharWidth);
      unsigned char w = WinAnsi(c);
      if (w != 0) {
        if (run.empty()) run_x = x;
        run += static_cast<char>(w);
        continue;
      }
      // A drawn glyph ends the run: the next one starts at its own cell.
      TextRun(text, run, run_x, top);
      run.clear();
      BitmapGlyph(shapes, c, x, top);
    }
    TextRun(text, run, run_x, top);
  }
  for (const EscpBitImage& image : page.images) {
    double dot_w = 72.0 / image.dpi;
    double dot_h = 72.0 * kEscpDotHeight / kEscpUnitsPerInchY;
    std::size_t n = image.columns.size();
    for (int pin = 0; pin < 8; ++pin) {
      auto bit = static_cast<std::uint8_t>(0x80 >> pin);
      for (std::size_t c = 0; c < n;) {
        if (!(image.columns[c] & bit)) {
          ++c;
          continue;
        }
        std::size_t e = c;
        while (e < n && (image.columns[e] & bit)) ++e;
        Rect(shapes, EscpXPt(image.x) + static_cast<double>(c) * dot_w, TopPt(image.y + pin * kEscpDotHeight),
             static_cast<double>(e - c) * dot_w, dot_h);
        c = e;
      }
    }
  }
  if (!shapes.empty()) shapes += "f\n";
  return text + shapes;
}

}  // namespace

bool WritePlainPdf(const EscpDocument& doc, const std::string& path, std::string& error) {
  std::vector<EscpPage> blank(1);
  const std::vector<EscpPage>& pages = doc.pages.empty() ? blank : doc.pages;
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;  // of objects 1..N
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  char box[96];
  std::snprintf(box, sizeof box, "[0 0 %.3f %.3f]", kEscpSheetWidthPt, kEscpSheetHeightPt);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
           " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    std::string content = PageContent(pages[i]);
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";

  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    error = Cp437("Imprimante : impossible d'écrire " + path);
  }
  return ok;
}

#ifdef KX_WASI
bool WriteEscpPdf(const EscpDocument& doc, const std::string& path, std::string& error) {
  return WritePlainPdf(doc, path, error);
}
#endif

}  // namespace kx
