// The calculator's system file: a JSON object describing the titrated
// system either as an explicit model ("constituents", "complexes",
// "precipitates", "PCINI", "PCTIT") or as catalogue products ("beaker",
// "burette"), with the volumes, PKI and an optional buffer. Every value is
// checked and a refusal names its field.
#pragma once

#include <functional>
#include <string>

#include "titration/titration.h"

namespace kx {

// Reads a system file's text into system: every field's type and range is
// checked here, the explicit model's names and stoichiometries when it is
// computed. `path` names the file in messages.
// `sweep` receives the "sweep" member as JSON text, empty when there is
// none. For the catalogue form, `catalogue` is asked for the databases once
// the volumes are read, before any product is; the name lookup it returns
// is asked for each product as it is read (empty: the databases refused,
// with the message in its argument). False with a French message (UTF-8)
// on bad input.
using ProductLookup = std::function<bool(const std::string& name)>;
using CatalogueSource = std::function<ProductLookup(std::string& error)>;
bool ReadSystemText(const std::string& text, const std::string& path, titration::System& system, std::string& sweep,
                    std::string& error, const CatalogueSource& catalogue);
// The same from a file.
bool ReadSystemFile(const std::string& path, titration::System& system, std::string& sweep, std::string& error,
                    const CatalogueSource& catalogue);

}  // namespace kx
