// Modules of the program (kemitrax-sdl.so, kemitrax-pdf.so), loaded when
// first needed so that a run without a window or a printout maps neither
// SDL2 nor cairo.
#pragma once

#include <string>

namespace kx {

// Opens the module `name` beside the program only (the folder of its own
// path), never through the library search path. Null when it cannot be
// loaded, with the path tried and the loader's reason.
void* OpenModuleBesideProgram(const char* name, std::string& path, std::string& why);

}  // namespace kx
