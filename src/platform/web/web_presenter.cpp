#include "platform/web/web_presenter.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/render.h"

// What the page gives the module (import module "kx", web/program.js).
#define KX_IMPORT(name) __attribute__((import_module("kx"), import_name(#name)))
extern "C" {
// Copies up to cap waiting key items to out and returns their number; with
// nothing waiting it waits up to timeout_ms (0: at once, though a long
// computation's polls give the page a turn now and then).
KX_IMPORT(take_keys) int kx_take_keys(std::uint32_t* out, int cap, int timeout_ms);
// Shows a picture of w x h pixels, 4 bytes each (R, G, B, A).
KX_IMPORT(present) void kx_present(const std::uint8_t* rgba, int w, int h);
KX_IMPORT(now_ms) double kx_now_ms();
// Sleeps, keys typed meanwhile staying queued.
KX_IMPORT(sleep_ms) void kx_sleep_ms(int ms);
KX_IMPORT(tone) void kx_tone(int hz);  // 0: silence
KX_IMPORT(bell) void kx_bell();
// The program waits for a key with nothing queued (the test hook "idle").
KX_IMPORT(idle) void kx_idle();

// take_keys and sleep_ms return to the page's event loop: the build passes
// the module through Binaryen's asyncify, which saves the call stack in
// this area while the program waits and rebuilds it when the page resumes
// it. The presenter tells the page where the area is before any wait.
KX_IMPORT(pause_area) void kx_pause_area(std::uint8_t* area, int size);
}
namespace {
alignas(16) std::uint8_t g_pause_area[256 * 1024];
}

namespace kx {
namespace {

constexpr int kFrameMs = 16;       // pictures at most about 60 times a second
constexpr int kBlinkHalfMs = 250;  // cursor and blinking cells: on, then off
constexpr int kMaxItems = 64;

}  // namespace

void web_key::Decode(std::uint32_t item, std::vector<std::uint8_t>& keys) {
  const std::uint32_t kind = item >> 24;
  const std::uint32_t value = item & 0xFFFFFF;
  if (kind == kChar) {
    int b = value >= 0x20 && value != 0x7F ? UnicodeToCp437(static_cast<char32_t>(value)) : -1;
    if (b > 0) keys.push_back(static_cast<std::uint8_t>(b));
  } else if (kind == kByte) {
    if (value <= 0xFF) keys.push_back(static_cast<std::uint8_t>(value));
  } else if (kind == kExtended) {
    if (value <= 0xFF) {
      keys.push_back(0);
      keys.push_back(static_cast<std::uint8_t>(value));
    }
  }
}

WebPresenter::WebPresenter() { kx_pause_area(g_pause_area, static_cast<int>(sizeof g_pause_area)); }

void web_key::TapMenuBar(const TextScreen& text, int row, int col, std::vector<std::uint8_t>& keys) {
  if (row != 0 || col < 0 || col >= kTextCols) return;
  // A menu bar: its cells on the top row between the separators, a double
  // rule under it, one cell highlighted (drawn in another attribute).
  int rule = 0;
  for (const TextCell& c : text.cell[1]) rule += c.ch == 0xCD || c.ch == 0xCF;
  if (rule < kTextCols * 3 / 4) return;
  struct Cell {
    int first, last;
    std::uint8_t attr;
  };
  std::vector<Cell> cells;
  const auto& top = text.cell[0];
  for (int c = 0; c < kTextCols;) {
    if (top[c].ch == 0xB3) {
      ++c;
      continue;
    }
    int end = c;
    while (end + 1 < kTextCols && top[end + 1].ch != 0xB3) ++end;
    // A blank stretch (a margin at the end) is no cell. A cell's own
    // attribute is that of its middle, inside its name.
    bool named = false;
    for (int k = c; k <= end; ++k) named |= top[k].ch != ' ';
    if (named) cells.push_back({c, end, top[(c + end) / 2].attr});
    c = end + 1;
  }
  // The highlighted cell: the one whose attribute the others do not share.
  int lit = -1, tapped = -1;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    int same = 0;
    for (const Cell& o : cells) same += o.attr == cells[i].attr;
    if (same == 1) {
      if (lit >= 0) return;  // more than one stands out: no bar with one choice
      lit = i;
    }
    if (col >= cells[i].first && col <= cells[i].last) tapped = i;
  }
  if (cells.size() < 3 || lit < 0 || tapped < 0) return;
  for (int i = lit; i < tapped; ++i) keys.insert(keys.end(), {0, scan::RIGHT});
  for (int i = lit; i > tapped; --i) keys.insert(keys.end(), {0, scan::LEFT});
  keys.push_back(static_cast<std::uint8_t>(key::CR));
}

bool WebPresenter::Take(Machine& m, int timeout_ms) {
  std::uint32_t items[kMaxItems];
  int n = kx_take_keys(items, kMaxItems, timeout_ms);
  std::vector<std::uint8_t> keys;
  for (int i = 0; i < std::min(n, kMaxItems); ++i) {
    if (items[i] >> 24 == web_key::kTap) {
      // Only on the text screen; the screen the tap was aimed at is the one shown.
      if (!m.fb.active) web_key::TapMenuBar(m.text, (items[i] >> 8) & 0xFF, items[i] & 0xFF, keys);
    } else {
      web_key::Decode(items[i], keys);
    }
  }
  m.keys.insert(m.keys.end(), keys.begin(), keys.end());
  return !keys.empty();
}

bool WebPresenter::BlinkOn() { return ((NowMs() - blink_start_ms_) / kBlinkHalfMs) % 2 == 0; }

void WebPresenter::Draw(Machine& m) {
  bool blink_on = BlinkOn();
  RgbImage img = RenderScreen(m, blink_on);
  rgba_.resize(img.pixels.size() * 4);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    std::uint32_t p = img.pixels[i];
    rgba_[4 * i] = static_cast<std::uint8_t>(p >> 16);
    rgba_[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba_[4 * i + 2] = static_cast<std::uint8_t>(p);
    rgba_[4 * i + 3] = 0xFF;
  }
  kx_present(rgba_.data(), img.width, img.height);
  last_draw_ms_ = NowMs();
  drawn_ = true;
}

void WebPresenter::DrawIfDue(Machine& m) {
  if (!drawn_ || NowMs() - last_draw_ms_ >= static_cast<std::uint64_t>(kFrameMs)) Draw(m);
}

void WebPresenter::WaitForKey(Machine& m) {
  machine_ = &m;
  if (Take(m, 0)) {
    DrawIfDue(m);  // keys typed ahead: the screen still follows
    return;
  }
  // The blink starts visible at each wait, so that the picture shown when
  // the program stops for a key is always the same.
  blink_start_ms_ = NowMs();
  Draw(m);  // what the program wrote shows before it blocks
  kx_idle();
  bool blink = true;
  for (;;) {
    int to_toggle = static_cast<int>(kBlinkHalfMs - (NowMs() - blink_start_ms_) % kBlinkHalfMs);
    if (Take(m, to_toggle + 1)) return;
    bool now = BlinkOn();
    if (now != blink) {
      blink = now;
      Draw(m);
    }
  }
}

void WebPresenter::PollInput(Machine& m) {
  machine_ = &m;
  DrawIfDue(m);
  Take(m, 0);
}

std::uint64_t WebPresenter::NowMs() {
  double ms = kx_now_ms();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void WebPresenter::Delay(std::uint32_t ms) {
  const std::uint64_t deadline = NowMs() + ms;
  for (;;) {
    // Drawing does not announce itself: animations paced by delays show
    // through these redraws.
    DrawIfDue(machine_ ? *machine_ : M());
    std::uint64_t now = NowMs();
    if (now >= deadline) break;
    kx_sleep_ms(static_cast<int>(std::min<std::uint64_t>(deadline - now, kFrameMs)));
  }
}

void WebPresenter::Sound(unsigned hz) { kx_tone(static_cast<int>(std::min(hz, 20000u))); }
void WebPresenter::NoSound() { kx_tone(0); }
void WebPresenter::Bell() { kx_bell(); }

void WebPresenter::ScreenChanged(Machine& m) {
  machine_ = &m;
  DrawIfDue(m);
}

void WebPresenter::ProgramEnds(Machine& m, int) {
  Draw(m);
  kx_tone(0);
}

}  // namespace kx
