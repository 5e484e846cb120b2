// PDF pages of the emulated printer, through cairo: the module
// kemitrax-pdf.so, loaded by platform/printer_pdf_loader.cpp for the first
// document, so that a run that prints nothing never maps cairo, fontconfig,
// freetype and the X libraries they bring. It carries its own copy of the
// CP437 conversion, so that it also loads into programs that export nothing.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "platform/cp437.h"
#include "platform/printer.h"

namespace kx {
namespace {

void DrawImage(cairo_t* cr, const EscpBitImage& image) {
  double dot_w = 72.0 / image.dpi;
  double dot_h = 72.0 * kEscpDotHeight / kEscpUnitsPerInchY;
  for (int pin = 0; pin < 8; ++pin) {
    std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> pin);
    std::size_t n = image.columns.size();
    for (std::size_t c = 0; c < n;) {
      if (!(image.columns[c] & bit)) {
        ++c;
        continue;
      }
      std::size_t e = c;
      while (e < n && (image.columns[e] & bit)) ++e;
      cairo_rectangle(cr, EscpXPt(image.x) + c * dot_w, EscpYPt(image.y + pin * kEscpDotHeight), (e - c) * dot_w, dot_h);
      c = e;
    }
  }
  cairo_fill(cr);
}

bool WritePdf(const EscpDocument& doc, const std::string& path, std::string& error) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kEscpSheetWidthPt, kEscpSheetHeightPt);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // A size whose advance is exactly a tenth of an inch.
  cairo_set_font_size(cr, 10.0);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  double size = m.x_advance > 0 ? 10.0 * 7.2 / m.x_advance : 12.0;
  cairo_set_font_size(cr, size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // Glyph tops at the line's top, as the pins print.
  double baseline = fe.ascent * (12.0 / (fe.ascent + fe.descent));
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const EscpPage& page : doc.pages) {
    for (const EscpText& t : page.text) {
      const std::string utf8 = ToUtf8(t.chars);
      cairo_move_to(cr, EscpXPt(t.x), EscpYPt(t.y) + baseline);
      cairo_show_text(cr, utf8.c_str());
    }
    for (const EscpBitImage& image : page.images) DrawImage(cr, image);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // cairo and fontconfig keep font caches for the life of the process;
  // printing is rare, so they are let go after each document.
  cairo_debug_reset_static_data();
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) {
    error = Cp437("Imprimante : impossible d'écrire " + path);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace kx

extern "C" __attribute__((visibility("default"))) bool kx_write_escp_pdf(const kx::EscpDocument& doc,
                                                                          const std::string& path, std::string& error) {
  return kx::WritePdf(doc, path, error);
}
