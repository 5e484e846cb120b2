// System services: program path, time of day, delays, the speaker, exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace kx {

std::string ProgramPath();                      // full path of the running program
// Records the program's path from the system (argv0 when it cannot tell).
void SetProgramPath(const char* argv0);
void GetTime(int& hour, int& minute, int& second, int& hundredths);
std::uint64_t ClockMs();                        // milliseconds since start
void Delay(std::uint32_t ms);
void Sound(unsigned hz);
void NoSound();

}  // namespace kx
