/*
 * Turns the calculator's system text into a titration::System, refusing bad input with a French
 * message. The text goes through JsonReader, which builds a json tree and applies size limits as
 * it parses. The tree is then read by ReadExplicit or ReadCatalogue, depending on whether
 * "constituents" is present, and both share ReadCommon for the volumes and pH settings. The field
 * readers report a fault by throwing InputError through Bad, whereas JsonReader returns false and
 * keeps its message; ReadSystemText turns both into its error result. ReadSystemFile only loads
 * the bytes and hands them on.
 */
#include "calc/system_file.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "titration/system_spec.h"

namespace kx {
namespace {

using nlohmann::json;

// Input errors travel up to LoadSystemText as this; the message names the field.
struct InputError {
  std::string message;
};

// Being noreturn, it lets a check stand alone before the code that relies on it. Callers must run
// inside ReadSystemText's try, the one place that catches InputError.
[[noreturn]] void Bad(const std::string& message) { throw InputError{message}; }

// Containers open at once: the 64th level is accepted, the 65th refused. This also bounds the
// recursion of dump() on the "sweep" member.
constexpr std::size_t kMaxDepth = 64;
// A system file is a few hundred bytes; nothing sensible is this long.
constexpr std::size_t kMaxSystemBytes = 1 << 20;

double Number(const json& j, const std::string& field) {
  if (!j.is_number()) Bad(field + " : un nombre est attendu");
  double v = j.get<double>();
  if (!std::isfinite(v)) Bad(field + " : nombre non fini");
  return v;
}

// Goes by how the parser stored the value: 2 is an integer, while 2.0 is floating point and
// refused.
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

// Hands back the same reference, so a check can wrap an access in place; the result lives only as
// long as the document it came from.
const json& Array(const json& j, const std::string& field) {
  if (!j.is_array()) Bad(field + " : une liste est attendue");
  return j;
}

const json& Object(const json& j, const std::string& field) {
  if (!j.is_object()) Bad(field + " : un objet est attendu");
  return j;
}

// `where` is empty for the top object, so a stray key is named alone there and as
// "constituents[0].foo" deeper down. j must already be known to be an object, since it.key()
// throws a library exception on anything else.
void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) Bad((where.empty() ? "" : where + ".") + it.key() + " : champ inconnu");
  }
}

// The pairs come out in key order, not file order, because json keeps objects in a sorted map.
// Names are passed on unchecked, and a coefficient of 0 is kept.
titration::Stoichiometry ReadStoichiometry(const json& j, const std::string& field) {
  titration::Stoichiometry st;
  for (auto it = Object(j, field).begin(); it != j.end(); ++it)
    st.emplace_back(it.key(), Integer(it.value(), field + "[\"" + it.key() + "\"]"));
  return st;
}

titration::Totals ReadTotals(const json& j, const std::string& field) {
  titration::Totals totals;
  for (auto it = Object(j, field).begin(); it != j.end(); ++it)
    totals.emplace_back(it.key(), Number(it.value(), field + "[\"" + it.key() + "\"]"));
  return totals;
}

// An absent field keeps the default that titration::System gave it, and the volume checks below
// run on that default too.
void ReadCommon(const json& root, titration::System& system) {
  if (root.contains("V0")) system.V0 = Number(root["V0"], "V0");
  if (root.contains("Vmax")) system.Vmax = Number(root["Vmax"], "Vmax");
  using R = ModelRanges;
  // Sign first, upper bound after: a zero or negative volume gets the plain "must be positive"
  // message, and OutOfRange is left to describe values that are too large.
  if (!(system.V0 > 0)) Bad("V0 : le volume initial doit être positif");
  if (!(system.Vmax > 0)) Bad("Vmax : le volume maximal doit être positif");
  if (!(system.V0 <= R::kMaxVolume_ml)) Bad("V0 : " + OutOfRange(system.V0, 0, R::kMaxVolume_ml, " ml"));
  if (!(system.Vmax <= R::kMaxVolume_ml)) Bad("Vmax : " + OutOfRange(system.Vmax, 0, R::kMaxVolume_ml, " ml"));
  if (root.contains("PKI")) {
    system.pKi = Number(root["PKI"], "PKI");
    // Both ends are excluded, unlike Vmax and V0, whose upper bound is itself accepted.
    if (!(system.pKi > 0 && system.pKi < R::kMaxPki)) Bad("PKI : " + OutOfRange(system.pKi, 0, R::kMaxPki) + " (exclus)");
  }
  if (root.contains("PHTAMPON")) {
    const double ph = Number(root["PHTAMPON"], "PHTAMPON");
    // As the buffer dialog accepts it.
    if (!(ph > 0 && ph < 14)) Bad("PHTAMPON : le pH du tampon doit être entre 0 et 14 (exclus)");
    system.buffer_pH = ph;
  }
}

void ReadExplicit(const json& root, titration::System& system) {
  // Checked before anything is read, so a file that mixes the two forms, such as "beaker" beside
  // "constituents", is refused with "beaker" as an unknown field.
  OnlyKeys(root, "", {"constituents", "complexes", "precipitates", "PCINI", "PCTIT", "V0", "Vmax", "PKI", "PHTAMPON", "sweep"});
  system.form = titration::Form::Explicit;
  titration::ExplicitModel& model = system.model;
  // Indexing a const json by a missing key is undefined behaviour. Here the caller has already
  // found "constituents"; the other members are tested with contains() first.
  const json& cons = Array(root["constituents"], "constituents");
  for (std::size_t k = 0; k < cons.size(); ++k) {
    std::string field = "constituents[" + std::to_string(k) + "]";
    const json& c = Object(cons[k], field);
    OnlyKeys(c, field, {"name", "pKa"});
    if (!c.contains("name")) Bad(field + ".name : champ manquant");
    titration::Constituent cs;
    cs.name = Text(c["name"], field + ".name");
    // Optional: a constituent without "pKa" is kept with an empty list.
    if (c.contains("pKa")) {
      const json& pka = Array(c["pKa"], field + ".pKa");
      for (std::size_t j = 0; j < pka.size(); ++j)
        cs.pka.push_back(Number(pka[j], field + ".pKa[" + std::to_string(j) + "]"));
    }
    model.constituents.push_back(cs);
  }
  // Complexes and precipitates have the same shape and differ only in the name of their constant.
  // A missing table leaves `out` as it was.
  auto reactions = [&](const char* table, const char* constant, std::vector<titration::Reaction>& out) {
    if (!root.contains(table)) return;
    const json& list = Array(root[table], table);
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::string field = std::string(table) + "[" + std::to_string(k) + "]";
      const json& r = Object(list[k], field);
      // The permitted constant depends on the table: "pKs" inside a complex is an unknown field,
      // not an alternative to "log_beta".
      OnlyKeys(r, field, {constant, "stoichiometry"});
      if (!r.contains(constant)) Bad(field + "." + constant + " : champ manquant");
      if (!r.contains("stoichiometry")) Bad(field + ".stoichiometry : champ manquant");
      titration::Reaction rs;
      rs.constant = Number(r[constant], field + "." + constant);
      rs.stoichiometry = ReadStoichiometry(r["stoichiometry"], field + ".stoichiometry");
      out.push_back(rs);
    }
  };
  reactions("complexes", "log_beta", model.complexes);
  reactions("precipitates", "pKs", model.precipitates);
  if (root.contains("PCINI")) model.beaker = ReadTotals(root["PCINI"], "PCINI");
  if (root.contains("PCTIT")) model.burette = ReadTotals(root["PCTIT"], "PCTIT");
  ReadCommon(root, system);
}

void ReadCatalogue(const json& root, titration::System& system, const CatalogueSource& source) {
  OnlyKeys(root, "", {"beaker", "burette", "V0", "Vmax", "PKI", "PHTAMPON", "sweep"});
  system.form = titration::Form::Catalogue;
  // Comes before source(), so a bad volume is reported without the databases being asked for.
  ReadCommon(root, system);
  std::string error;
  const ProductLookup known = source(error);
  // An empty std::function tests false; source has then put its reason in the local `error`, which
  // Bad carries to the caller.
  if (!known) Bad(error);
  // Counts over both vessels, while JsonReader limits each list separately. With 4 products in the
  // beaker and 3 in the burette, both lists pass the reader, and burette[2] is refused here as the
  // seventh. A product named twice counts twice.
  std::size_t products = 0;
  for (const char* vessel : {"beaker", "burette"}) {
    if (!root.contains(vessel)) continue;
    // vessel is a const char*, so == would compare addresses, not text.
    auto& out = std::strcmp(vessel, "beaker") == 0 ? system.products.beaker : system.products.burette;
    const json& list = Array(root[vessel], vessel);
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::string field = std::string(vessel) + "[" + std::to_string(k) + "]";
      const json& item = Array(list[k], field);
      // Must precede item[0] and item[1], which do no bounds check on a const array.
      if (item.size() != 2) Bad(field + " : attendu [\"produit\", concentration]");
      titration::ProductAmount p;
      p.name = Text(item[0], field + "[0]");
      p.concentration = Number(item[1], field + "[1]");
      if (!(p.concentration > 0)) Bad(field + "[1] : la concentration doit être positive");
      if (!(p.concentration <= ModelRanges::kMaxConcentration))
        Bad(field + "[1] : concentration " + OutOfRange(p.concentration, 0, ModelRanges::kMaxConcentration, " mol/l"));
      if (!known(p.name))
        Bad(field + " : produit inconnu \"" + p.name + "\" (voir kemitrax-calc --catalogue)");
      if (++products > 6) Bad(field + " : plus de 6 produits");
      out.push_back(std::move(p));
    }
  }
}


// The parser's message, in French: where it stopped and what it found
// there, and what it expected when it says so.
std::string TokenName(std::string_view t) {
  if (t == "end of input") return "la fin du texte";
  if (t == "string literal") return "un texte";
  if (t == "number literal") return "un nombre";
  // Keeps the JSON word itself and drops " literal": "true literal" gives "true".
  if (t == "true literal" || t == "false literal" || t == "null literal") return std::string(t.substr(0, t.find(' ')));
  if (t == "'[', '{', or a literal") return "une valeur";
  if (t == "<parse error>" || t == "<uninitialized>") return "un texte invalide";
  return std::string(t);  // a punctuation mark, quoted: ']', ':', ...
}

std::string LexerError(std::string_view m) {
  struct Known {
    const char* english;
    const char* french;
  };
  static const Known known[] = {
      {"invalid string: missing closing quote", "guillemet fermant manquant"},
      {"invalid string: control character", "caractère de contrôle dans un texte (à écrire \\u00XX)"},
      {"invalid string: ill-formed UTF-8 byte", "octet UTF-8 invalide dans un texte"},
      {"invalid string: '\\u' must be followed by 4 hex digits", "\\u doit être suivi de 4 chiffres hexadécimaux"},
      {"invalid string: surrogate", "paire UTF-16 \\uD800..\\uDFFF incomplète"},
      {"invalid string: forbidden character after backslash", "caractère interdit après \\"},
      {"invalid number; expected digit after '-'", "nombre invalide : chiffre attendu après '-'"},
      {"invalid number; expected digit after '.'", "nombre invalide : chiffre attendu après '.'"},
      {"invalid number; expected digit after exponent sign", "nombre invalide : chiffre attendu dans l'exposant"},
      {"invalid literal", "mot inconnu (true, false ou null attendu)"},
      {"invalid BOM", "marque d'ordre des octets invalide"},
      {"invalid comment", "commentaire interdit"},
  };
  // Compared as prefixes because the library goes on after these words, for instance with the text
  // last read. A message that matches none gets the general wording below.
  for (const Known& k : known)
    if (m.substr(0, std::strlen(k.english)) == k.english) return k.french;
  return "texte invalide";
}

std::string ParseErrorText(const std::string& english, std::size_t position) {
  long line = 0, column = 0;
  std::string where;
  if (const std::size_t at = english.find("at line "); at != std::string::npos &&
      std::sscanf(english.c_str() + at, "at line %ld, column %ld", &line, &column) == 2)
    where = "ligne " + std::to_string(line) + ", colonne " + std::to_string(column);
  else
    where = "octet " + std::to_string(position);
  std::string_view m = english;
  if (const std::size_t dash = m.find(" - "); dash != std::string_view::npos) m.remove_prefix(dash + 3);
  std::string expected;
  // The "unexpected" test matters: "invalid number; expected digit after '-'" also holds ";
  // expected ", and cutting it there would stop LexerError from recognising it. Both "; expected "
  // and "unexpected " are 11 characters long, hence the offsets.
  if (const std::size_t e = m.find("; expected "); e != std::string_view::npos &&
      m.substr(0, 10) == "unexpected") {
    expected = " ; attendu : " + TokenName(m.substr(e + 11));
    m = m.substr(0, e);
  }
  const std::string found = m.substr(0, 11) == "unexpected " ? "trouvé " + TokenName(m.substr(11)) : LexerError(m);
  return "JSON mal formé, " + where + " : " + found + expected;
}

// Builds the document from the parser's events in linear time (the
// library's callback parser scans the parent container at every value it
// ends) and refuses, as soon as it is seen, a list or object holding more
// members than the model can: the lists of the model at their own
// limits, anything else at 64 (no system needs more names in one place).
class JsonReader : public nlohmann::json_sax<json> {
 public:
  explicit JsonReader(const std::string& path) : path_(path) {}
  // Empties the reader; meant for one call after a successful parse, since the frames' node
  // pointers refer into root_.
  json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

  // Each event returns true to go on; false makes sax_parse stop at once and return false.
  bool null() override { return Value(nullptr); }
  bool boolean(bool b) override { return Value(b); }
  bool number_integer(number_integer_t n) override { return Value(n); }
  bool number_unsigned(number_unsigned_t n) override { return Value(n); }
  bool number_float(number_float_t x, const string_t&) override { return Value(x); }
  bool string(string_t& s) override { return Value(std::move(s)); }
  bool binary(binary_t&) override { return Fail(path_ + " : JSON mal formé"); }
  bool start_object(std::size_t) override { return Open(json::object(), false); }
  bool start_array(std::size_t) override { return Open(json::array(), true); }
  // An object's member is counted here, at its key; an array's element is counted in Value or
  // Open. That way neither is counted twice.
  bool key(string_t& k) override {
    frames_.back().key = k;
    return Count();
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // 406: a number beyond a double (1e999), named by its field.
    if (ex.id == 406) return Fail(Where(true) + " : nombre trop grand");
    return Fail(path_ + " : " + ParseErrorText(ex.what(), position));
  }

 private:
  struct Frame {
    // Points into the tree under root_. It stays valid while the frame is open because only the
    // innermost container grows, so no parent array can reallocate under it.
    json* node;
    bool array;
    std::size_t members = 0, limit = 64;
    std::string key;
    const char* what = "éléments";
  };

  bool Fail(std::string message) {
    // Keeps the first message, the one closest to the cause.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  // The field being read, as the messages name fields: a.b[2].c; with
  // `pending`, down to the value the parser is reading, otherwise only to
  // the innermost container.
  std::string Where(bool pending) const {
    // An element still being read is not yet counted, so its index is `members`; one already
    // opened is counted, so its index is `members - 1`. For 1e999 in
    // {"constituents":[{"pKa":[4.7,1e999]}]}, the outer array has 1 member and gives [0], the
    // inner one has 1 and gives [1]: "constituents[0].pKa[1]".
    std::string field;
    for (std::size_t d = 0; d < frames_.size(); ++d) {
      const Frame& f = frames_[d];
      const bool innermost = d + 1 == frames_.size();
      if (innermost && !pending) break;
      if (f.array)
        field += "[" + std::to_string(innermost ? f.members : f.members - 1) + "]";
      else
        field += (field.empty() ? "" : ".") + f.key;
    }
    return field.empty() ? path_ : field;
  }
  // One more member in the innermost container (an element, or a key).
  bool Count() {
    if (frames_.empty()) return true;
    Frame& f = frames_.back();
    // Incremented before the test: with a limit of 6, the seventh member makes 7 > 6 and fails.
    if (++f.members > f.limit) return Fail(Where(false) + " : plus de " + std::to_string(f.limit) + " " + f.what);
    return true;
  }
  // Where a new value goes: the slot of the innermost container.
  json* Slot() {
    // The caller must have checked that a frame is open and, for an array, have counted the
    // element.
    Frame& f = frames_.back();
    if (f.array) {
      f.node->push_back(nullptr);
      return &f.node->back();
    }
    // A repeated key gets the same slot again, so the last value replaces the earlier one, though
    // both were counted.
    return &(*f.node)[f.key];
  }
  bool Value(json v) {
    if (frames_.empty()) {
      // A lone scalar is accepted as a document here; ReadSystemText refuses it afterwards for not
      // being an object.
      root_ = std::move(v);
      return true;
    }
    if (frames_.back().array && !Count()) return false;
    *Slot() = std::move(v);
    return true;
  }
  bool Open(json empty, bool array) {
    if (frames_.size() >= kMaxDepth)
      return Fail(path_ + " : JSON trop imbriqué (plus de " + std::to_string(kMaxDepth) + " niveaux)");
    json* node;
    if (frames_.empty()) {
      root_ = std::move(empty);
      node = &root_;
    } else {
      if (frames_.back().array && !Count()) return false;
      node = Slot();
      *node = std::move(empty);
    }
    Frame f{node, array, 0, 64, {}, "éléments"};
    // The model's own lists, under the top object.
    if (frames_.size() == 1 && array) {
      // With one frame open, this is the key in the top object whose list is starting. If the top
      // value is itself an array, the key is empty, nothing matches and the limit stays 64.
      const std::string& k = frames_.back().key;
      if (k == "constituents") f = {node, array, 0, 6, {}, "constituants"};
      if (k == "complexes") f = {node, array, 0, 12, {}, "complexes"};
      if (k == "precipitates") f = {node, array, 0, 6, {}, "précipités"};
      if (k == "beaker" || k == "burette") f = {node, array, 0, 6, {}, "produits"};
    }
    frames_.push_back(f);
    return true;
  }
  bool Close() {
    frames_.pop_back();
    return true;
  }

  std::string path_;
  json root_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

bool ReadSystemText(const std::string& text, const std::string& path, titration::System& system, std::string& sweep,
                    std::string& error, const CatalogueSource& source) {
  // Outputs are reset first, but a refusal midway leaves system partly filled: use it only when
  // the result is true. `error` is written only on failure.
  system = titration::System{};
  sweep.clear();
  try {
    // Repeated from ReadSystemFile because this function can also be called directly with a text.
    if (text.size() > kMaxSystemBytes)
      Bad(path + " : fichier trop grand (" + std::to_string(text.size()) + " octets, au plus " +
          std::to_string(kMaxSystemBytes) + ")");
    JsonReader reader(path);
    json root;
    if (!json::sax_parse(text, &reader)) Bad(reader.error());
    root = reader.take();
    // Needed before the form readers: OnlyKeys calls it.key(), which on an array throws a library
    // exception that the catch below does not take.
    if (!root.is_object()) Bad(path + " : un objet JSON est attendu");
    if (root.contains("constituents"))
      ReadExplicit(root, system);
    else
      ReadCatalogue(root, system, source);
    // Passed on as text whatever its JSON type; its content is not examined here. Done last, so it
    // is filled only for a system that was accepted.
    if (root.contains("sweep")) sweep = root["sweep"].dump();
  } catch (const InputError& e) {
    error = e.message;
    return false;
  }
  return true;
}

bool ReadSystemFile(const std::string& path, titration::System& system, std::string& sweep, std::string& error,
                    const CatalogueSource& source) {
  struct stat st {};
  // Opening a directory for reading can succeed on POSIX and fail only at the first read, so it is
  // tested apart to give the real reason. If stat itself fails, fopen below reports the problem.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = path + " : fichier illisible (c'est un dossier)";
    return false;
  }
  // stdio rather than a stream: the streams' locale set-up is a tenth of a
  // short run's start.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    error = path + " : fichier illisible";
    return false;
  }
  // At most one byte past the limit is read: a larger file is refused
  // without reading it whole (a pipe has no size to ask). The text grows as
  // it comes: a buffer of the limit would be a megabyte to clear and fault
  // in at every start, for files of a few hundred bytes.
  std::string text;
  // 64 full chunks make exactly 1 << 20 bytes, which still passes the `<=` below; one more read
  // then tells a file that ends there from a longer one.
  char chunk[16384];
  std::size_t got = 0;
  while (text.size() <= kMaxSystemBytes && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
  // fread returns 0 both at the end and on an error, so only ferror tells them apart, and it must
  // be asked before fclose.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    error = path + " : fichier illisible";
    return false;
  }
  if (text.size() > kMaxSystemBytes) {
    error = path + " : fichier trop grand (plus de " + std::to_string(kMaxSystemBytes) + " octets)";
    return false;
  }
  return ReadSystemText(text, path, system, sweep, error, source);
}

}  // namespace kx
