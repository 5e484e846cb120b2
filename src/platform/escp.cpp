/*
 * Walks the byte stream once, one character or command per Step, and collects positioned text runs
 * and bit images page by page. The shared state is the position: x_ and y_ on the sheet, page_ for
 * the sheet and pos_ for the next byte. WrapIfAtMargin and then Fit settle the line and the sheet
 * before content is placed, and only then is Page asked where to store it. A stream that ends in
 * the middle of a command ends the run without an error.
 */
#include "platform/escp.h"

#include <algorithm>

namespace kx {
namespace {

constexpr std::uint8_t kEsc = 27;
// Characters are nine pins high.
constexpr int kTextHeight = 9 * kEscpDotHeight;

class Interpreter {
 public:
  Interpreter(const std::vector<std::uint8_t>& bytes, const EscpOptions& options)
      : in_(bytes), options_(options) {}

  EscpDocument Run() {
    while (pos_ < in_.size()) Step();
    // The document is moved out, so an Interpreter serves for one Run.
    return std::move(doc_);
  }

 private:
  // pos_ never passes the end of in_, so the subtraction cannot wrap. Next checks nothing itself;
  // its callers make sure of the bytes first.
  bool Have(std::size_t n) const { return in_.size() - pos_ >= n; }
  std::uint8_t Next() { return in_[pos_++]; }

  // Sheets are created when first asked for, so line feeds after the last content add no blank
  // page.
  EscpPage& Page() {
    while (doc_.pages.size() <= page_) doc_.pages.emplace_back();
    return doc_.pages[page_];
  }
  void NextPage() {
    ++page_;
    y_ = 0;
  }
  // Content of height h is about to go at the current line.
  void Fit(int h) {
    // After 66 line feeds of 36 units y_ is 2376, still inside the default 2381, but a character
    // needs 27 more and goes to the next page. At the top of a sheet content is placed whatever
    // its height, since a new page would give it no more room.
    if (y_ > 0 && y_ + h > options_.page_length) NextPage();
  }
  void LineFeed(int units) {
    y_ += units;
    if (y_ >= options_.page_length) NextPage();
  }
  void WrapIfAtMargin() {
    if (x_ >= kEscpLineWidth) {
      x_ = 0;
      LineFeed(spacing_);
    }
  }

  void Print(std::uint8_t ch) {
    WrapIfAtMargin();
    Fit(kTextHeight);
    EscpPage& page = Page();
    if (!page.text.empty()) {
      EscpText& last = page.text.back();
      // A character joins the last run only if it lands exactly at its end: a run of 3 from x = 0
      // ends at 216. After a carriage return or backspace a new run starts, which keeps
      // overstriking.
      if (last.y == y_ && last.x + static_cast<int>(last.chars.size()) * kEscpCharWidth == x_) {
        last.chars.push_back(static_cast<char>(ch));
        x_ += kEscpCharWidth;
        return;
      }
    }
    page.text.push_back(EscpText{x_, y_, std::string(1, static_cast<char>(ch))});
    x_ += kEscpCharWidth;
  }

  // A graphics line of n columns of `bytes_per_column` bytes; only the first
  // byte of a column (the top eight pins) is kept.
  void BitImage(int dpi, std::size_t n, std::size_t bytes_per_column) {
    std::size_t avail = (in_.size() - pos_) / bytes_per_column;
    std::size_t count = std::min(n, avail);
    // Without a density nothing can be drawn, but the data is still stepped over, or its bytes
    // would be taken for text and commands.
    if (dpi <= 0) {
      pos_ += std::min(in_.size() - pos_, n * bytes_per_column);
      return;
    }
    WrapIfAtMargin();
    Fit(8 * kEscpDotHeight);
    int step = kEscpUnitsPerInchX / dpi;
    EscpBitImage image{x_, y_, dpi, {}};
    for (std::size_t c = 0; c < count; ++c) {
      std::uint8_t top = in_[pos_];
      pos_ += bytes_per_column;
      // Columns beyond the margin are consumed but not kept, so the stream stays in step.
      if (x_ + static_cast<int>(c) * step < kEscpLineWidth) image.columns.push_back(top);
    }
    if (count < n) pos_ = in_.size();  // the stream ended inside the data
    // 480 columns at 60 dpi advance 480 * 12 = 5760 units, exactly the margin, so whatever is
    // placed next wraps first.
    x_ = std::min(x_ + static_cast<int>(count) * step, kEscpLineWidth);
    if (!image.columns.empty()) Page().images.push_back(std::move(image));
  }

  std::size_t Count() {
    std::size_t lo = Next();
    std::size_t hi = Next();
    return lo + 256 * hi;
  }

  void Skip(std::size_t n) {
    ++doc_.skipped_commands;
    pos_ += std::min(n, in_.size() - pos_);
  }

  void Escape() {
    if (!Have(1)) return;
    std::uint8_t c = Next();
    switch (c) {
      case '@':
        spacing_ = 36;
        x_ = 0;
        return;
      case '2':
        spacing_ = 36;
        return;
      case '3':
        if (Have(1)) spacing_ = Next();
        return;
      case 'A':
        // The parameter counts 1/72 inch, which is 3 units; the cap of 85 limits the spacing to
        // 255.
        if (Have(1)) spacing_ = 3 * std::min<int>(Next(), 85);
        return;
      case 'J':
        if (Have(1)) LineFeed(Next());
        return;
      case 'K':
      case 'L':
      case 'Y':
      case 'Z': {
        if (!Have(2)) {
          pos_ = in_.size();
          return;
        }
        std::size_t n = Count();
        BitImage(c == 'K' ? 60 : c == 'Z' ? 240 : 120, n, 1);
        return;
      }
      case '*': {
        if (!Have(3)) {
          pos_ = in_.size();
          return;
        }
        int m = Next();
        std::size_t n = Count();
        if (m <= 7) {
          BitImage(EscpDensity(m), n, 1);
        } else {
          // 24-pin modes: three bytes per column, not this printer's.
          ++doc_.skipped_commands;
          BitImage(0, n, m >= 32 ? 3 : 1);
        }
        return;
      }
      case '^': {
        if (!Have(3)) {
          pos_ = in_.size();
          return;
        }
        int m = Next();
        std::size_t n = Count();
        BitImage(EscpDensity(m), n, 2);
        return;
      }
      case 'C':
        // A zero here announces a second parameter byte, so both are skipped; any other value
        // stands alone.
        if (Have(1) && in_[pos_] == 0) {
          Skip(2);
        } else {
          Skip(1);
        }
        return;
      case 'B':
      case 'D':
        // Tab stops, ended by a zero byte.
        ++doc_.skipped_commands;
        while (pos_ < in_.size() && Next() != 0) {
        }
        return;
      case '!': case '-': case 'W': case 'Q': case 'l': case 'N': case 'x': case 'k': case 'R':
      case 't': case 'U': case 'S': case 'p': case 'j': case 'w': case 'r': case 'a': case 'I':
      case 'i': case 's': case '/': case 'q': case '%': case 'm':
        Skip(1);
        return;
      case '$': case '\\': case '?': case 'e': case 'f':
        Skip(2);
        return;
      default:
        // A command without parameters, or one this printer does not know.
        ++doc_.skipped_commands;
        return;
    }
  }

  void Step() {
    std::uint8_t b = Next();
    switch (b) {
      case '\r':
        x_ = 0;
        return;
      case '\n':
        LineFeed(spacing_);
        return;
      case '\f':
        // Called for its side effect: a form feed on an empty sheet still yields a blank page.
        Page();
        NextPage();
        x_ = 0;
        return;
      case '\t': {
        int tab = 8 * kEscpCharWidth;
        // Moves to the next multiple of 576: from 600 to 1152. Past the last stop it stays at the
        // margin.
        x_ = std::min((x_ / tab + 1) * tab, kEscpLineWidth);
        return;
      }
      case '\b':
        x_ = std::max(0, x_ - kEscpCharWidth);
        return;
      case kEsc:
        Escape();
        return;
      default:
        if (b >= 32 && b != 127) Print(b);
        // Other control codes (bell, shift in and out, condensed...) print nothing.
        return;
    }
  }

  const std::vector<std::uint8_t>& in_;
  EscpOptions options_;
  EscpDocument doc_;
  std::size_t pos_ = 0;
  std::size_t page_ = 0;
  int x_ = 0;
  int y_ = 0;
  int spacing_ = 36;  // 1/6 inch
};

}  // namespace

int EscpDensity(int m) {
  static const int dpi[8] = {60, 120, 120, 240, 80, 72, 90, 144};
  return m >= 0 && m <= 7 ? dpi[m] : 0;
}

EscpDocument InterpretEscp(const std::vector<std::uint8_t>& bytes, const EscpOptions& options) {
  return Interpreter(bytes, options).Run();
}

}  // namespace kx
