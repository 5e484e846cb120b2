// A line of text typed on the graphics screen, edited at a cursor.
#include <algorithm>
#include <cctype>
#include <string>

#include "frame/help.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kPad = 2;  // pixels between the box edge and the first letter

class LineEditor {
 public:
  LineEditor(const TextLine& line, std::string& text, std::size_t cursor)
      : line_(line), text_(text), cursor_(std::min(cursor, text.size())) {
    if (text_.size() > line_.max_chars) text_.resize(line_.max_chars);
    cursor_ = std::min(cursor_, text_.size());
  }

  bool Run() {
    Draw();
    for (;;) {
      CH = ReadKey();
      if (CH == key::CR || CH == key::ESC) break;
      if (CH == 0) {
        // An extended key edits or helps; it never types its scan code.
        const int scan = KeyPressed() ? static_cast<unsigned char>(ReadKey()) : -1;
        if (scan == scan::F1 || scan == scan::SHIFT_F1) {
          AIDE();
        } else if (scan == scan::LEFT) {
          if (cursor_ > 0) --cursor_;
        } else if (scan == scan::RIGHT) {
          if (cursor_ < text_.size()) ++cursor_;
        } else if (scan == scan::HOME) {
          cursor_ = 0;
        } else if (scan == scan::END) {
          cursor_ = text_.size();
        } else if (scan == scan::DEL) {
          if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        }
        Draw();
        continue;
      }
      if (CH == key::BS) {
        if (cursor_ > 0) text_.erase(--cursor_, 1);
        Draw();
        continue;
      }
      const auto c = static_cast<unsigned char>(CH);
      if (c < 32 || c == 127) continue;
      if (text_.size() >= line_.max_chars || (line_.takes && !line_.takes(c))) {
        Write("\a");
        continue;
      }
      text_.insert(cursor_++, 1, line_.capitals ? static_cast<char>(std::toupper(c)) : CH);
      Draw();
    }
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    SetColor(COULEUR[1]);
    return CH == key::CR;
  }

 private:
  void Draw() {
    const int tw = TextWidth("M");
    const int columns = std::max(1, (line_.x2 - line_.x1 + 1 - 2 * kPad) / tw);
    // The window over the text follows the cursor, letter by letter, so
    // every letter shown is whole and a line that fits shows from its start.
    const auto cols = static_cast<std::size_t>(columns);
    if (cursor_ < first_) first_ = cursor_;
    if (cursor_ >= first_ + cols) first_ = cursor_ - cols + 1;
    // After a deletion near the end, as much as fits is shown again.
    if (first_ > 0 && text_.size() + 1 < first_ + cols) first_ = text_.size() + 1 > cols ? text_.size() + 1 - cols : 0;
    SetFillStyle(SOLID_FILL, line_.paper);
    Bar(line_.x1, line_.y1, line_.x2, line_.y2);
    SetTextJustify(LEFT_TEXT, CENTER_TEXT);
    SetColor(line_.ink);
    const int x0 = line_.x1 + kPad;
    const int y_mid = (line_.y1 + line_.y2) / 2;
    OutTextXY(x0, y_mid, std::string_view(text_).substr(first_, cols));
    for (std::size_t i = std::max(first_, text_.size()); i < first_ + cols && i < line_.backdrop.size(); ++i)
      OutTextXY(x0 + static_cast<int>(i - first_) * tw, y_mid, line_.backdrop.substr(i, 1));
    // The cursor: a stroke just before the letter it stands at.
    const int cx = x0 + static_cast<int>(cursor_ - first_) * tw - 1;
    SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
    Line(cx, line_.y1 + 1, cx, line_.y2 - 1);
  }

  const TextLine& line_;
  std::string& text_;
  std::size_t cursor_;
  std::size_t first_ = 0;  // index of the first letter shown
};

}  // namespace

bool IsPrintableCp437(unsigned char c) { return c >= 32 && c != 127; }

bool EditTextLine(const TextLine& line, std::string& text, std::size_t cursor) {
  return LineEditor(line, text, cursor).Run();
}

}  // namespace kx
