/*
 * Turns a text script into a list of inputs and plays it to the program in place of a user.
 * ParseScript builds the items; WaitForKey and WaitForInput consume them through the shared index
 * next_, move the virtual clock, queue key codes in the machine and have Record save the screen. A
 * wait:N may be begun by one and finished by the other, with waited_ms_ holding the part already
 * spent. Once the script runs out both call Halt, which comes back through ProgramEnds, and ended_
 * keeps the last screen from being recorded twice.
 */
#include "platform/headless/headless_presenter.h"

#ifndef KX_WASI
#include <poll.h>
#endif

#include <cstdio>
#include <fstream>
#include <map>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/render.h"

namespace kx {
namespace {

// An extended key is two codes, 0 then the scan code, so Up gives 0, 72. Names match exactly, case
// included.
const std::map<std::string, std::vector<std::uint8_t>>& NamedKeys() {
  static const std::map<std::string, std::vector<std::uint8_t>> keys = {
      {"Enter", {13}},
      {"Esc", {27}},
      {"Tab", {9}},
      {"Backspace", {8}},
      {"Up", {0, scan::UP}},
      {"Down", {0, scan::DOWN}},
      {"Left", {0, scan::LEFT}},
      {"Right", {0, scan::RIGHT}},
      {"Home", {0, scan::HOME}},
      {"End", {0, scan::END}},
      {"PgUp", {0, scan::PGUP}},
      {"PgDn", {0, scan::PGDN}},
      {"Ins", {0, scan::INS}},
      {"Del", {0, scan::DEL}},
      {"F1", {0, scan::F1}},
      {"ShiftF1", {0, scan::SHIFT_F1}},
  };
  return keys;
}

}  // namespace

// On failure items keeps whatever was parsed before the bad token, so the result must be checked
// before items is used.
bool ParseScript(const std::string& text, std::vector<ScriptItem>& items, std::string& error) {
  items.clear();
  std::size_t i = 0;
  int line = 1;
  auto fail = [&](const std::string& what) {
    error = "ligne " + std::to_string(line) + " : " + what;
    return false;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      std::size_t end = text.find('"', i + 1);
      if (end == std::string::npos) return fail("chaîne sans guillemet de fin");
      std::string body = text.substr(i + 1, end - i - 1);
      if (body.find('\n') != std::string::npos) return fail("chaîne sur plusieurs lignes");
      ScriptItem item;
      for (char b : Cp437(body)) item.keys.push_back(static_cast<std::uint8_t>(b));
      // An empty string adds no item: a Keys item without codes would let WaitForKey return with
      // the queue still empty.
      if (!item.keys.empty()) items.push_back(item);
      i = end + 1;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r' &&
           text[end] != '#')
      ++end;
    std::string tok = text.substr(i, end - i);
    i = end;
    ScriptItem item;
    if (tok == "png") {
      item.kind = ScriptItem::Kind::Png;
    } else if (tok.rfind("wait:", 0) == 0) {
      std::string num = tok.substr(5);
      // At most nine digits: 999999999 still fits in 32 bits, so stoul cannot throw and the cast
      // loses nothing.
      if (num.empty() || num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos)
        return fail("durée invalide dans « " + tok + " »");
      item.kind = ScriptItem::Kind::Wait;
      item.wait_ms = static_cast<std::uint32_t>(std::stoul(num));
    } else {
      auto it = NamedKeys().find(tok);
      if (it == NamedKeys().end()) return fail("touche inconnue « " + tok + " »");
      item.keys = it->second;
    }
    items.push_back(item);
  }
  return true;
}

HeadlessPresenter::HeadlessPresenter(std::vector<ScriptItem> script, std::string out_dir)
    : script_(std::move(script)), out_dir_(std::move(out_dir)) {}

void HeadlessPresenter::AddKeys(const std::vector<std::uint8_t>& keys) {
  ScriptItem item;
  item.keys = keys;
  script_.push_back(item);
}

void HeadlessPresenter::AddScript(const std::vector<ScriptItem>& items) {
  script_.insert(script_.end(), items.begin(), items.end());
}

// Records before reading the script, so a png item met here applies to the next recorded screen,
// not to this one.
void HeadlessPresenter::WaitForKey(Machine& m) {
  ++key_waits_;
  Record(m);
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_++];
    switch (item.kind) {
      case ScriptItem::Kind::Png:
        png_next_ = true;
        break;
      case ScriptItem::Kind::Wait:
        // Adds only what WaitForInput left over: a wait:500 with 200 ms already spent moves the
        // clock by 300.
        now_ms_ += item.wait_ms - waited_ms_;
        waited_ms_ = 0;
        break;
      case ScriptItem::Kind::Keys:
        idle_waited_ = false;
        m.keys.insert(m.keys.end(), item.keys.begin(), item.keys.end());
        return;
    }
  }
  // No more input will come: the run ends here, this screen being the last.
  ended_ = true;
  Halt(0);
}

void HeadlessPresenter::WaitForInput(Machine& m, int fd, std::uint32_t ms) {
  if (!m.keys.empty()) return;
#ifndef KX_WASI
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    // Bytes end the wait without touching the script or the virtual clock; a timeout, or an event
    // without POLLIN, counts as silence.
    if (::poll(&p, 1, static_cast<int>(ms)) > 0 && (p.revents & POLLIN)) {
      silent_ms_ = 0;
      return;
    }
  }
#endif
  silent_ms_ += ms;
  std::uint32_t left = ms;
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_];
    switch (item.kind) {
      case ScriptItem::Kind::Png:
        png_next_ = true;
        ++next_;
        break;
      case ScriptItem::Kind::Wait: {
        // With wait:100 and calls of 40 ms, two calls spend 80; the third spends the last 20 and
        // goes straight on to the next item, so a key there can arrive in that same call.
        const std::uint32_t rest = item.wait_ms - waited_ms_;
        if (rest > left) {
          waited_ms_ += left;
          now_ms_ += left;
          return;
        }
        now_ms_ += rest;
        left -= rest;
        waited_ms_ = 0;
        idle_waited_ = true;
        ++next_;
        break;
      }
      case ScriptItem::Kind::Keys:
        // A device of the host sends when it will: only a key the script
        // waits for (wait:N before it) comes during such a wait, the others
        // are kept for the key reads.
        if (fd >= 0 && !idle_waited_ && silent_ms_ < kSilentDeviceMs) {
          now_ms_ += left;
          return;
        }
        idle_waited_ = false;
        silent_ms_ = 0;
        // Recorded before the keys are queued, so the file shows the screen the key answers, and a
        // png item just before the key pictures this very screen.
        Record(m);
        m.keys.insert(m.keys.end(), item.keys.begin(), item.keys.end());
        ++next_;
        return;
    }
  }
  Record(m);
  ended_ = true;
  Halt(0);
}

void HeadlessPresenter::ProgramEnds(Machine& m, int) {
  if (!ended_) Record(m);
  ended_ = true;
}

std::string HeadlessPresenter::DumpText(const Machine& m) {
  std::string out;
  for (int y = 0; y < kTextRows; ++y) {
    std::string row;
    for (int x = 0; x < kTextCols; ++x) row.push_back(static_cast<char>(m.text.cell[y][x].ch));
    out += ToUtf8(row);
    out += '\n';
  }
  out += '\n';
  static const char* hex = "0123456789ABCDEF";
  for (int y = 0; y < kTextRows; ++y) {
    for (int x = 0; x < kTextCols; ++x) {
      std::uint8_t a = m.text.cell[y][x].attr;
      // High four bits first: attribute 0x1F is written 1F.
      out.push_back(hex[a >> 4]);
      out.push_back(hex[a & 15]);
    }
    out += '\n';
  }
  if (m.fb.active) out += "[graphique actif " + std::to_string(m.fb.width) + "x" + std::to_string(m.fb.height) + "]\n";
  return out;
}

void HeadlessPresenter::Record(Machine& m) {
  // Counts even without an output folder, so screens_written() gives the same number whether or
  // not files are kept.
  ++screen_no_;
  if (out_dir_.empty()) {
    png_next_ = false;
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "screen-%03d", screen_no_);
  std::string base = out_dir_ + "/" + name;
  std::ofstream(base + ".txt", std::ios::binary) << DumpText(m);
  // The graphics screen has no text form: it is always kept as a picture.
  if (png_next_ || m.fb.active) WritePng(base + ".png", RenderScreen(m));
  png_next_ = false;
}

}  // namespace kx
