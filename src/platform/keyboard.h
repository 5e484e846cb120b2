// DOS keyboard: a queue of key codes, a character's code or 0 then the scan code.
#pragma once

#include <cstdint>

namespace kx {

char ReadKey();      // blocks until a key is available
bool KeyPressed();   // true when a key waits in the queue
int PeekKey();       // the code ReadKey would return next, left queued; -1 when none waits

// Pushes a key code (tests and presenters).
void PushKey(std::uint8_t code);
void PushExtendedKey(std::uint8_t scan);

// Codes of the plain keys the program tests.
namespace key {
constexpr char BS = 8, CR = 13, ESC = 27;
}

// Scan codes of the extended keys the program uses.
namespace scan {
constexpr std::uint8_t F1 = 59, SHIFT_F1 = 84, HOME = 71, UP = 72, PGUP = 73, LEFT = 75,
                       RIGHT = 77, END = 79, DOWN = 80, PGDN = 81, INS = 82, DEL = 83;
}

}  // namespace kx
