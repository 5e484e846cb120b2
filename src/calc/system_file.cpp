#include "calc/system_file.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "chemistry/database.h"
#include "chemistry/model.h"
#include "chemistry/names.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "simulation/program_solver.h"

namespace kx {
namespace {

using nlohmann::json;

// Input errors travel up to LoadSystemText as this; the message names the field.
struct InputError {
  std::string message;
};

[[noreturn]] void Bad(const std::string& message) { throw InputError{message}; }

constexpr std::size_t kMaxDepth = 64;

double Number(const json& j, const std::string& field) {
  if (!j.is_number()) Bad(field + " : un nombre est attendu");
  double v = j.get<double>();
  if (!std::isfinite(v)) Bad(field + " : nombre non fini");
  return v;
}

int Integer(const json& j, const std::string& field) {
  if (!j.is_number_integer()) Bad(field + " : un entier est attendu");
  long long v = j.get<long long>();
  if (v < -1000 || v > 1000) Bad(field + " : coefficient hors des tables du modèle");
  return static_cast<int>(v);
}

std::string Text(const json& j, const std::string& field) {
  if (!j.is_string()) Bad(field + " : un texte est attendu");
  return j.get<std::string>();
}

const json& Array(const json& j, const std::string& field) {
  if (!j.is_array()) Bad(field + " : une liste est attendue");
  return j;
}

const json& Object(const json& j, const std::string& field) {
  if (!j.is_object()) Bad(field + " : un objet est attendu");
  return j;
}

void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) Bad((where.empty() ? "" : where + ".") + it.key() + " : champ inconnu");
  }
}

Stoichiometry ReadStoichiometry(const json& j, const std::string& field) {
  Stoichiometry st;
  for (auto it = Object(j, field).begin(); it != j.end(); ++it)
    st.emplace_back(it.key(), Integer(it.value(), field + "[\"" + it.key() + "\"]"));
  return st;
}

std::vector<std::pair<std::string, double>> ReadTotals(const json& j, const std::string& field) {
  std::vector<std::pair<std::string, double>> totals;
  for (auto it = Object(j, field).begin(); it != j.end(); ++it)
    totals.emplace_back(it.key(), Number(it.value(), field + "[\"" + it.key() + "\"]"));
  return totals;
}

void ReadCommon(const json& root, double& v0, double& vmax) {
  if (root.contains("V0")) v0 = Number(root["V0"], "V0");
  if (root.contains("Vmax")) vmax = Number(root["Vmax"], "Vmax");
  if (!(v0 > 0)) Bad("V0 : le volume initial doit être positif");
  if (!(vmax > 0)) Bad("Vmax : le volume maximal doit être positif");
  if (root.contains("PKI")) {
    PKI = Number(root["PKI"], "PKI");
    if (!(PKI > 0)) Bad("PKI : valeur invalide");
  }
  if (root.contains("PHTAMPON")) {
    TAMPON = true;
    PHTAMPON = Number(root["PHTAMPON"], "PHTAMPON");
    // As the buffer dialog accepts it.
    if (!(PHTAMPON > 0 && PHTAMPON < 14)) Bad("PHTAMPON : le pH du tampon doit être entre 0 et 14 (exclus)");
  }
}

void LoadExplicit(const json& root) {
  OnlyKeys(root, "", {"constituents", "complexes", "precipitates", "PCINI", "PCTIT", "V0", "Vmax", "PKI", "PHTAMPON", "sweep"});
  SystemSpec spec;
  const json& cons = Array(root["constituents"], "constituents");
  for (std::size_t k = 0; k < cons.size(); ++k) {
    std::string field = "constituents[" + std::to_string(k) + "]";
    const json& c = Object(cons[k], field);
    OnlyKeys(c, field, {"name", "pKa"});
    if (!c.contains("name")) Bad(field + ".name : champ manquant");
    ConstituentSpec cs;
    cs.name = Text(c["name"], field + ".name");
    if (c.contains("pKa")) {
      const json& pka = Array(c["pKa"], field + ".pKa");
      for (std::size_t j = 0; j < pka.size(); ++j)
        cs.pka.push_back(Number(pka[j], field + ".pKa[" + std::to_string(j) + "]"));
    }
    spec.constituents.push_back(cs);
  }
  auto reactions = [&](const char* table, const char* constant, std::vector<ReactionSpec>& out) {
    if (!root.contains(table)) return;
    const json& list = Array(root[table], table);
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::string field = std::string(table) + "[" + std::to_string(k) + "]";
      const json& r = Object(list[k], field);
      OnlyKeys(r, field, {constant, "stoichiometry"});
      if (!r.contains(constant)) Bad(field + "." + constant + " : champ manquant");
      if (!r.contains("stoichiometry")) Bad(field + ".stoichiometry : champ manquant");
      ReactionSpec rs;
      rs.constant = Number(r[constant], field + "." + constant);
      rs.stoichiometry = ReadStoichiometry(r["stoichiometry"], field + ".stoichiometry");
      out.push_back(rs);
    }
  };
  reactions("complexes", "log_beta", spec.complexes);
  reactions("precipitates", "pKs", spec.precipitates);
  if (root.contains("PCINI")) spec.beaker = ReadTotals(root["PCINI"], "PCINI");
  if (root.contains("PCTIT")) spec.burette = ReadTotals(root["PCTIT"], "PCTIT");
  ReadCommon(root, spec.V0, spec.Vmax);
  spec.PKI = PKI;
  spec.buffer = TAMPON;
  spec.buffer_pH = PHTAMPON;
  std::string error;
  if (!LoadSystem(spec, error)) Bad(error);
}


void RequireDatabasesOrBad() {
  if (std::string error; !RequireDatabases(error)) Bad(error);
}

// The grid entry of a catalogue product, by its name (exact, then without
// regard to case); 0 when none.
int FindProduct(const CatalogueGrid& grid, const std::string& utf8_name) {
  std::string name = Cp437(utf8_name);
  for (int pass = 0; pass < 2; ++pass) {
    for (int e = 1; e <= 256; ++e) {
      const INPROD& p = grid[e];
      if (p.CIND <= 0 || p.CIND == 255) continue;
      std::string cand = Trimmed(p.CNOM.view());
      bool same = pass == 0 ? cand == name : (cand.size() == name.size() && strncasecmp(cand.c_str(), name.c_str(), name.size()) == 0);
      if (same) return e;
    }
  }
  return 0;
}

void LoadCatalogue(const json& root) {
  OnlyKeys(root, "", {"beaker", "burette", "V0", "Vmax", "PKI", "PHTAMPON", "sweep"});
  ReadCommon(root, VO, VM);
  RequireDatabasesOrBad();
  CheckDatabases();  // a cut file is named before any product reads it
  CatalogueGrid grid;
  BuildCatalogueGrid(grid);
  bool any_cation = false;
  for (const char* vessel : {"beaker", "burette"}) {
    if (!root.contains(vessel)) continue;
    const json& list = Array(root[vessel], vessel);
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::string field = std::string(vessel) + "[" + std::to_string(k) + "]";
      const json& item = Array(list[k], field);
      if (item.size() != 2) Bad(field + " : attendu [\"produit\", concentration]");
      std::string name = Text(item[0], field + "[0]");
      double cc = Number(item[1], field + "[1]");
      if (!(cc > 0)) Bad(field + "[1] : la concentration doit être positive");
      int e = FindProduct(grid, name);
      if (e == 0) Bad(field + " : produit inconnu \"" + name + "\" (voir kemitrax-calc --catalogue)");
      if (NCTD >= 6) Bad(field + " : plus de 6 produits");
      bool beaker = std::strcmp(vessel, "beaker") == 0;
      PRODUIT = grid[e];
      PRODUIT.CTI = PRODUIT.CTJ = 0;
      PRODUIT.CC = cc;
      PRODUIT.CV = beaker ? VO : 0;
      ++NCTD;
      ++NCT;
      if (!beaker) ++NRT;
      SELPROD[NCTD] = PRODUIT;
      if (PRODUIT.CJPR != 0) any_cation = true;
      if (TRANSF(false) > 0) Bad(field + " : plus de 6 précipités dans le système");
    }
  }
  if (NCTD == 0) Bad("beaker : aucun produit");
  CHARGENOM();
  // As the conditions editor decides it; preparing the run refines it.
  PABSEUL = !any_cation;
  PBNOUV = true;
}

}  // namespace

bool RequireDatabases(std::string& error) {
  for (const char* f : {"fic1.fic", "pka.fic", "pks.fic"})
    if (!FileExists(NOMPROG.str() + f)) {
      error = std::string("fichier ") + f + " absent du dossier du programme (" + ToUtf8(NOMPROG.view()) + ")";
      return false;
    }
  return true;
}

bool LoadSystemText(const std::string& text, const std::string& path, std::string& sweep, std::string& error) {
  sweep.clear();
  try {
    json root;
    // Where the parser is, so that a number it cannot hold (1e999) is reported
    // with its field like any other bad value.
    struct Frame {
      bool array;
      std::string key;
      long index = -1;
    };
    std::vector<Frame> where;
    auto track = [&where, &path](int, json::parse_event_t event, json& parsed) {
      using E = json::parse_event_t;
      if ((event == E::object_start || event == E::array_start || event == E::value) && !where.empty() &&
          where.back().array)
        ++where.back().index;
      if (event == E::object_start || event == E::array_start) {
        // Deeper nesting than any system needs would only exhaust the stack
        // of the recursive steps after parsing (copies, dumps).
        if (where.size() >= kMaxDepth)
          Bad(path + " : JSON trop imbriqué (plus de " + std::to_string(kMaxDepth) + " niveaux)");
        where.push_back({event == E::array_start, {}});
      }
      if (event == E::key && !where.empty()) where.back().key = parsed.get<std::string>();
      if ((event == E::object_end || event == E::array_end) && !where.empty()) where.pop_back();
      return true;
    };
    try {
      root = json::parse(text, track);
    } catch (const json::out_of_range&) {
      std::string field;
      for (const Frame& f : where)
        field += f.array ? "[" + std::to_string(f.index + (&f == &where.back() ? 1 : 0)) + "]"
                         : (field.empty() ? "" : ".") + f.key;
      Bad((field.empty() ? path : field) + " : nombre trop grand");
    } catch (const json::exception& e) {
      Bad(path + " : JSON mal formé (" + std::string(e.what()) + ")");
    }
    if (!root.is_object()) Bad(path + " : un objet JSON est attendu");
    if (root.contains("constituents"))
      LoadExplicit(root);
    else
      LoadCatalogue(root);
    if (root.contains("sweep")) sweep = root["sweep"].dump();
  } catch (const InputError& e) {
    error = e.message;
    return false;
  }
  return true;
}

bool LoadSystemFile(const std::string& path, std::string& sweep, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + " : fichier illisible";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadSystemText(ss.str(), path, sweep, error);
}

}  // namespace kx
