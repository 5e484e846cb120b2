// A calculator system file loaded into the program's own tables, for what
// runs on them: the sweep drawn on the graphics screen (the calculator's
// pictures) and the program's sweep in the tests, fuzzers and benchmarks.
#pragma once

#include <string>

#include "calc/system_file.h"

namespace kx {

// Reads a system file's text (as ReadSystemText) and loads it into the
// chemical model (after INITIALISE), the catalogue form through the
// databases beside the program, checked before any product is read. False
// with a French message on bad input.
bool LoadSystemText(const std::string& text, const std::string& path, std::string& sweep, std::string& error);
// The same from a file.
bool LoadSystemFile(const std::string& path, std::string& sweep, std::string& error);

}  // namespace kx
