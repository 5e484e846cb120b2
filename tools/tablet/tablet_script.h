// The tablet simulator's script: pen positions and presses, one per line,
// turned into the records a digitising tablet sends.
//
//   move X Y [N]    pen up over (X, Y): N records (default 3)
//   press X Y [N]   button pressed at (X, Y): N records (default 1)
//   wait MS         nothing sent for MS milliseconds
//   send TEXT       TEXT as it is, then a line end (a broken record)
//   # ...           comment; blank lines are ignored
//
// X and Y are tablet units, -32768..32767. A record is a carriage return
// and a line feed, the status ("U" up, "D" pressed), then x and y as a sign
// and five digits and blanks up to 50 characters after the status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::tablet {

struct Step {
  std::string bytes;       // what to send (may be empty)
  std::uint32_t wait_ms = 0;  // pause after it
  int records = 0;         // number of records in bytes (paced one by one)
};

// One record of the tablet.
std::string Record(bool pressed, int x, int y);

// Parses a script; false with a French message naming the line on error.
bool ParseScript(const std::string& text, std::vector<Step>& steps, std::string& error);

}  // namespace kx::tablet
