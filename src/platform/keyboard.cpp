/*
 * Serves key codes from the machine's queue in order, turning to the presenter only when the queue
 * is empty.
 */
#include "platform/keyboard.h"

#include "platform/machine.h"

namespace kx {

char ReadKey() {
  Machine& m = M();
  while (m.keys.empty()) m.presenter().WaitForKey(m);
  auto c = m.keys.front();
  m.keys.pop_front();
  return static_cast<char>(c);
}

bool KeyPressed() {
  Machine& m = M();
  if (m.keys.empty()) m.presenter().PollInput(m);
  return !m.keys.empty();
}

// Codes are unsigned, so -1 cannot be mistaken for a key.
int PeekKey() { return KeyPressed() ? M().keys.front() : -1; }

void PushKey(std::uint8_t code) { M().keys.push_back(code); }

void PushExtendedKey(std::uint8_t scan) {
  M().keys.push_back(0);
  M().keys.push_back(scan);
}

}  // namespace kx
