// The calculator's system file: a JSON object describing the titrated
// system either as an explicit model ("constituents", "complexes",
// "precipitates", "PCINI", "PCTIT") or as catalogue products ("beaker",
// "burette"), with the volumes, PKI and an optional buffer. Every value is
// checked and a refusal names its field.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Reads a system file's text into the chemical model (after INITIALISE), the
// catalogue form through the databases beside the program. `path` names the
// file in messages. `sweep` receives the "sweep" member as JSON text, empty
// when there is none. False with a French message (UTF-8) on bad input.
bool LoadSystemText(const std::string& text, const std::string& path, std::string& sweep, std::string& error);
// The same from a file.
bool LoadSystemFile(const std::string& path, std::string& sweep, std::string& error);

// The three databases are present in the program's directory; false with a
// message naming the missing one.
bool RequireDatabases(std::string& error);

}  // namespace kx
