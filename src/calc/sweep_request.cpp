/*
 * Translates the JSON curve choice into a titration::Request and prints a titration::Result as CSV
 * and failure lines. It works only on its arguments and touches no program tables.
 * ReadSweepRequest checks the shape of the JSON, the numbers and the quantities, but passes
 * species and component names on as text for the library to check against the system. SweepTable
 * and SweepFailureLines then take the result that the library returns for such a request.
 */
#include "calc/sweep_request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "titration/number_text.h"
#include "titration/sweep.h"

namespace kx {
namespace {

using nlohmann::json;
using titration::Quantity;

// Thrown by the readers at any depth and caught in ReadSweepRequest, which turns it into the error
// text and a false result.
struct BadChoice {
  std::string message;
};
[[noreturn]] void Bad(const std::string& message) { throw BadChoice{message}; }

// Accepts a JSON integer or a name known to the library. Anything else, including 4.0, which JSON
// does not count as an integer, reaches the last message.
Quantity QuantityOf(const json& j, const std::string& field) {
  if (j.is_number_integer()) {
    const long long q = j.get<long long>();
    if (q < 1 || q > 10) Bad(field + " : grandeur de 1 à 10");
    // The cast relies on the Quantity values being numbered 1 to 10 in the order of the names in
    // the message below.
    return static_cast<Quantity>(q);
  }
  if (j.is_string())
    if (std::optional<Quantity> q = titration::QuantityNamed(j.get<std::string>())) return *q;
  Bad(field + " : grandeur inconnue (1..10, ou %, pH, C, -log(c), S, -log(S), c.l.C, E, G, v)");
}

double Number(const json& j, const std::string& field) {
  if (!j.is_number()) Bad(field + " : un nombre est attendu");
  const double v = j.get<double>();
  if (!std::isfinite(v)) Bad(field + " : nombre non fini");
  return v;
}

// Call it only on a value known to be an object, since iterator keys exist only there.
void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) Bad(where + "." + it.key() + " : champ inconnu");
  }
}

// Builds an axis without looking at the system: names are kept in their order, repeats included,
// and an absent species list gives the same axis as an empty one.
titration::Axis ReadSlot(const json& j, const std::string& field) {
  if (!j.is_object()) Bad(field + " : un objet est attendu");
  OnlyKeys(j, field, {"quantity", "species"});
  if (!j.contains("quantity")) Bad(field + ".quantity : champ manquant");
  titration::Axis axis;
  axis.quantity = QuantityOf(j["quantity"], field + ".quantity");
  if (j.contains("species")) {
    const json& list = j["species"];
    if (!list.is_array()) Bad(field + ".species : une liste est attendue");
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (!list[k].is_string()) Bad(field + ".species[" + std::to_string(k) + "] : un nom est attendu");
      axis.species.push_back(list[k].get<std::string>());
    }
  }
  return axis;
}

// A list of increments. One that is not a list goes to the library as a
// list longer than any model holds, so that the refusal names the bound the
// system sets, as for a list too long.
std::vector<double> IncrementList(const json& j, const std::string& field, std::size_t longer_than_any) {
  // Text given for DPKD, for example, becomes 13 zeros, which the library then refuses for their
  // number. A list holding a value that is not a number is refused here instead, by Number.
  if (!j.is_array()) return std::vector<double>(longer_than_any, 0.0);
  std::vector<double> list;
  for (std::size_t n = 0; n < j.size(); ++n) list.push_back(Number(j[n], field + "[" + std::to_string(n) + "]"));
  return list;
}

// Absent fields keep the defaults of the fresh request. Values need only be finite here; no range
// is applied to them.
void ReadIncrements(const json& j, titration::Increments& inc) {
  if (!j.is_object()) Bad("increments : un objet est attendu");
  OnlyKeys(j, "increments", {"DVO", "DVM", "DCINI", "DCTIT", "DPKA", "DPKD", "DPKS"});
  if (j.contains("DVO")) inc.V0 = Number(j["DVO"], "increments.DVO");
  if (j.contains("DVM")) inc.Vmax = Number(j["DVM"], "increments.DVM");
  for (const char* table : {"DCINI", "DCTIT"}) {
    if (!j.contains(table)) continue;
    const json& t = j[table];
    const std::string field = std::string("increments.") + table;
    if (!t.is_object()) Bad(field + " : un objet est attendu");
    titration::Totals& totals = std::string(table) == "DCINI" ? inc.beaker : inc.burette;
    // Each name is kept with its value as given: hydroxide is neither negated nor merged with
    // another component at this stage.
    for (auto it = t.begin(); it != t.end(); ++it)
      totals.emplace_back(it.key(), Number(it.value(), field + "[\"" + it.key() + "\"]"));
  }
  if (j.contains("DPKA")) {
    const json& t = j["DPKA"];
    if (!t.is_object()) Bad("increments.DPKA : un objet est attendu");
    for (auto it = t.begin(); it != t.end(); ++it)
      inc.pka.emplace_back(it.key(), IncrementList(it.value(), "increments.DPKA[\"" + it.key() + "\"]", 5));
  }
  if (j.contains("DPKD")) inc.log_beta = IncrementList(j["DPKD"], "increments.DPKD", 13);
  if (j.contains("DPKS")) inc.pks = IncrementList(j["DPKS"], "increments.DPKS", 7);
}

// The caller has already checked that the value is an object and that some axis uses the
// coefficients.
void ReadCoefficients(const json& j, titration::Coefficients& co) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string where = "coefficients[\"" + it.key() + "\"]";
    const double c = Number(it.value(), where);
    // The bound itself is excluded: 99999 passes and 100000 does not, with either sign.
    if (!(std::fabs(c) < 100000)) Bad(where + " : valeur absolue inférieure à 100000 attendue");
    // The key "constant" is reserved for the constant term; any other key is taken as a species
    // name.
    if (it.key() == "constant")
      co.constant = c;
    else
      co.species.emplace_back(it.key(), c);
  }
}

}  // namespace

// The steps follow a fixed order, so input with several mistakes reports the first one met: JSON
// form, unknown fields, run count, axes, coefficients, then increments.
bool ReadSweepRequest(std::string_view json_text, int runs, titration::Request& request, std::string& error) {
  try {
    json root;
    try {
      root = json::parse(json_text);
    } catch (const json::parse_error& e) {
      Bad(std::string("sweep : JSON mal formé (") + e.what() + ")");
    }
    if (!root.is_object()) Bad("sweep : un objet est attendu");
    OnlyKeys(root, "sweep", {"y1", "y2", "x", "coefficients", "increments"});
    if (runs < 1 || runs > kMaxRuns) Bad("--runs : de 1 à " + std::to_string(kMaxRuns) + " courbes");
    // The reset comes after the first checks, so malformed JSON or a bad run count leaves the
    // caller's request untouched, while a later refusal leaves it partly filled.
    request = titration::Request{};
    request.runs = runs;
    if (!root.contains("y1")) Bad("sweep.y1 : champ manquant");
    request.y1 = ReadSlot(root["y1"], "sweep.y1");
    if (root.contains("y2")) request.y2 = ReadSlot(root["y2"], "sweep.y2");
    if (root.contains("x")) request.x = ReadSlot(root["x"], "sweep.x");
    // The library checks the choice against the system (species, the
    // quantities that go together) in the program's order; coefficients
    // given for nothing are refused here, even an empty set, which the
    // library would take as none.
    if (root.contains("coefficients")) {
      const json& co = root["coefficients"];
      if (!co.is_object()) Bad("coefficients : un objet est attendu");
      bool used = false;
      // An absent y2 becomes a null pointer, which the loop skips. Conductance does not count as a
      // use, so coefficients given with G alone are refused.
      for (const titration::Axis* a : {&request.y1, request.y2 ? &*request.y2 : nullptr, &request.x})
        used = used || (a && (a->quantity == Quantity::LinearCombination || a->quantity == Quantity::Potential));
      if (!used) Bad("coefficients : aucune grandeur c.l.C ou E ne les utilise");
      ReadCoefficients(co, request.coefficients);
    }
    if (root.contains("increments")) ReadIncrements(root["increments"], request.increments);
    return true;
  } catch (const BadChoice& e) {
    error = e.message;
    return false;
  }
}

// The runs stand side by side, each with its abscissa column followed by its curves. The parameter
// runs is the number asked for, so a family keeps its " #1" suffix even if the result holds a
// single run.
std::string SweepTable(const titration::Result& result, int runs) {
  std::string csv;
  std::size_t rows = 0;
  for (std::size_t r = 0; r < result.runs.size(); ++r) {
    const titration::Run& run = result.runs[r];
    // A run without curves is left out here and in the rows below; both loops must skip the same
    // runs or the fields would no longer line up with the header.
    if (run.curves.empty()) continue;
    const std::string suffix = runs > 1 ? " #" + std::to_string(r + 1) : "";
    if (!csv.empty()) csv += ',';
    csv += CsvField(run.x_name + suffix);
    for (const titration::Curve& c : run.curves) csv += "," + CsvField(c.name + suffix);
    rows = std::max(rows, run.points.size());
  }
  csv += '\n';
  // Numbers straight into the text, without a string each.
  char number[40];
  for (std::size_t k = 0; k < rows; ++k) {
    bool first = true;
    for (const titration::Run& run : result.runs) {
      if (run.curves.empty()) continue;
      const bool here = k < run.points.size();
      // Index 0 is the abscissa and i is curve i - 1, hence the inclusive bound: a run with 2
      // curves writes 3 fields. Each point must hold one value per curve.
      for (std::size_t i = 0; i <= run.curves.size(); ++i) {
        if (!first) csv += ',';
        first = false;
        // The comma is already written at this point, so a run that has ended still fills its
        // columns and later runs stay under their own titles.
        if (!here) continue;  // a shorter run: empty fields
        const titration::Point& p = run.points[k];
        // FormatG10 writes into the buffer and returns the length that append copies.
        csv.append(number, FormatG10(number, i == 0 ? p.x : p.values[i - 1]));
      }
    }
    csv += '\n';
  }
  return csv;
}

std::string SweepFailureLines(const titration::Result& result) {
  std::string text;
  char line[96];
  for (double v : result.failed_volumes) {
    std::snprintf(line, sizeof line, "pas de convergence à v = %g ml (point non écrit)\n", v);
    text += line;
  }
  // The failure count may exceed the volumes kept: with 11 failures and 8 volumes, the last line
  // counts 3 others. Without failures the text stays empty.
  const int shown = static_cast<int>(result.failed_volumes.size());
  if (result.failures > shown) {
    std::snprintf(line, sizeof line, "pas de convergence en %d autres points (non écrits)\n", result.failures - shown);
    text += line;
  }
  return text;
}

}  // namespace kx
