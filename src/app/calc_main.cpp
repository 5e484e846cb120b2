// kemitrax-calc: the composition of a titrated solution as CSV, from a
// system described in JSON (catalogue products or an explicit model).
// Bad input ends with a message naming the field and exit code 2.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calc/data_files.h"
#include "calc/picture_request.h"
#include "calc/sweep_request.h"
#include "calc/system_file.h"
#include "titration/number_text.h"
#include "titration/titration.h"

namespace {

using namespace kx;

constexpr int kBadInput = 2;
constexpr long kMaxRows = 100000;

// Input errors travel up to main as this; the message names the field.
struct InputError {
  std::string message;
};

[[noreturn]] void Bad(const std::string& message) { throw InputError{message}; }

// A damaged database ends the run as the program's start ends it: its
// message alone on a line, exit code 2.
struct DataError {
  std::string message;
};

// The executable's directory, where the databases are.
std::string program_directory;

// The catalogue for the system file's products, opened from beside the
// program when the file first needs it.
CatalogueSource ProgramCatalogue(titration::Catalogue& catalogue) {
  return [&catalogue](std::string& error) -> ProductLookup {
    DataFault fault;
    if (!OpenCatalogue(program_directory, catalogue, fault)) {
      if (fault.damaged) throw DataError{fault.message};
      error = fault.message;
      return {};
    }
    return [&catalogue](const std::string& name) { return catalogue.HasProduct(name); };
  };
}

int Usage() {
  std::fprintf(stderr,
               "usage : kemitrax-calc SYSTEME.json [--v DEBUT:FIN:PAS] [--ph DEBUT:FIN:PAS]\n"
               "        kemitrax-calc SYSTEME.json --sweep [--runs N] [--svg SORTIE.svg] [--png SORTIE.png [--scale N]]\n"
               "        kemitrax-calc --catalogue\n");
  return kBadInput;
}

// --sweep: the titration computed as the program's sweep computes it, its curves as CSV.
struct SweepRequest {
  bool on = false;
  int runs = 1;
};
SweepRequest sweep_request;
SweepPictureRequest picture_request;  // --svg, --png, --scale with --sweep

struct Range {
  bool given = false;
  double from = 0, to = 0, step = 0;
  long count = 0;
  double at(long k) const { return k == count - 1 ? to : from + static_cast<double>(k) * step; }
};

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

Range ParseRange(const std::string& option, const std::string& text) {
  Range r;
  // Split at ':' as getline would (no empty last part after a final ':').
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(':', at), text.size());
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (parts.size() != 3 || !ParseNumber(parts[0], r.from) || !ParseNumber(parts[1], r.to) ||
      !ParseNumber(parts[2], r.step))
    Bad(option + " : attendu DEBUT:FIN:PAS, trois nombres (reçu \"" + text + "\")");
  if (r.step == 0) Bad(option + " : le pas ne doit pas être nul");
  double span = (r.to - r.from) / r.step;
  if (span < -1e-9) Bad(option + " : le pas va dans le mauvais sens");
  if (span + 1 > kMaxRows) Bad(option + " : trop de lignes (au plus " + std::to_string(kMaxRows) + ")");
  r.count = static_cast<long>(std::floor(span + 1e-9)) + 1;
  // The last row is TO only when the steps land on it.
  if (std::fabs(r.from + static_cast<double>(r.count - 1) * r.step - r.to) > 1e-9 * std::max(1.0, std::fabs(r.to)))
    r.to = r.from + static_cast<double>(r.count - 1) * r.step;
  r.given = true;
  return r;
}

int ListCatalogue() {
  titration::Catalogue catalogue;
  DataFault fault;
  if (!OpenCatalogue(program_directory, catalogue, fault)) {
    if (fault.damaged) throw DataError{fault.message};
    Bad(fault.message);
  }
  for (const std::string& name : catalogue.ProductNames()) std::printf("%s\n", name.c_str());
  return 0;
}

// --- Output --------------------------------------------------------------------

// A number as "%.10g" writes it, without the locale and format parsing of
// printf (FormatG10 leaves to to_chars only the few numbers it cannot
// round with certainty).
void AppendNum(std::string& out, double x) {
  char buf[40];
  out.append(buf, FormatG10(buf, x));
}

// Appends comma-separated fields to a line (append rather than operator+,
// which some compilers warn about wrongly when inlined).
void Field(std::string& line, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  if (!line.empty()) line.push_back(',');
  std::string f;
  f.append(a).append(b).append(c);
  line.append(CsvField(f));
}

// The species in the order of the composition: "H+", the base forms, "HO-",
// the solver's species, then the precipitates.
void PrintHeader(const titration::Outline& outline) {
  const std::vector<std::string>& names = outline.species;
  const std::size_t solutes = names.size() - static_cast<std::size_t>(outline.precipitates);
  std::string line;
  Field(line, "v_ml");
  Field(line, "pH");
  for (int i = 0; i <= outline.constituents; ++i) Field(line, "log10[", names[static_cast<std::size_t>(i)], "]");
  for (std::size_t i = static_cast<std::size_t>(outline.constituents) + 1; i < solutes; ++i)
    Field(line, "[", names[i], "]");
  for (std::size_t i = solutes; i < names.size(); ++i) Field(line, names[i]);
  std::printf("%s\n", line.c_str());
}

// Rows are built straight into one output buffer and written a quarter
// megabyte at a time (a long curve is some 20 MB of text, and stdout's own
// buffer would take 4 KB a write): numbers need no CSV quoting, and a long
// curve spends much of its time here. A row has at most 2 + 7 + 1 + 36
// numbers of at most 32 characters and 6 flags.
constexpr std::size_t kRowRoom = 64 * 32;
char row_output[1 << 18];
std::size_t row_output_used = 0;

// Writes out the rows built so far; before anything goes to stderr, so
// that a message stays after the rows before it.
void FlushRows() {
  std::fwrite(row_output, 1, row_output_used, stdout);
  row_output_used = 0;
}

// A point's row: v, pH, the logs of "H+" and the free base forms, then the
// concentrations from "HO-" on, then a flag a precipitate.
void PrintRow(const titration::Point& point, int constituents) {
  if (row_output_used > sizeof row_output - kRowRoom) FlushRows();
  char* const line = row_output + row_output_used;
  char* p = line;
  auto number = [&p](double x) { p = FormatG10(p, x); };
  const std::vector<double>& c = point.composition;
  // log10 [H+] once: the pH is its exact negation, and so is its text (the
  // sign toggled), "inf" and "0" included.
  const double log_h = c[0] > 0 ? std::log10(c[0]) : -INFINITY;
  number(point.v);
  *p++ = ',';
  char* const ph = p;
  number(-log_h);
  const std::size_t ph_length = static_cast<std::size_t>(p - ph);
  *p++ = ',';
  if (*ph == '-') {
    std::memcpy(p, ph + 1, ph_length - 1);
    p += ph_length - 1;
  } else {
    *p = '-';
    std::memcpy(p + 1, ph, ph_length);
    p += ph_length + 1;
  }
  for (std::size_t i = 1; i < c.size(); ++i) {
    *p++ = ',';
    if (i <= static_cast<std::size_t>(constituents))
      number(c[i] > 0 ? std::log10(c[i]) : -INFINITY);
    else
      number(c[i]);
  }
  for (bool present : point.precipitates) {
    *p++ = ',';
    *p++ = present ? '1' : '0';
  }
  *p++ = '\n';
  row_output_used += static_cast<std::size_t>(p - line);
}

// The system's titrations at the volumes (or pH) given, each point's whole
// composition, on one set of tables.
class Computation {
 public:
  Computation(const titration::System& system, const titration::Catalogue& catalogue)
      : system_(system), catalogue_(catalogue) {}

  // Refused only when the system is (the request is checked against the
  // outline by the caller).
  titration::Result At(titration::Volumes volumes) { return Run(std::move(volumes), nullptr); }
  // The same, each point handed to sink as it is solved.
  titration::Result At(titration::Volumes volumes, const titration::PointSink& sink) {
    return Run(std::move(volumes), &sink);
  }
  const titration::Outline& outline() const { return titrator_.outline(); }

 private:
  titration::Result Run(titration::Volumes volumes, const titration::PointSink* sink) {
    titration::Request request;
    // Streamed rows are written from the composition alone: their curve is
    // the cheapest there is.
    request.y1 = {sink ? titration::Quantity::Volume : titration::Quantity::pH, {}};
    request.volumes = std::move(volumes);
    request.composition = true;
    titration::Result result = sink ? titrator_.Compute(system_, request, &catalogue_, *sink)
                                    : titrator_.Compute(system_, request, &catalogue_);
    if (!result.outline.prepared) Bad(result.error);
    return result;
  }

  const titration::System& system_;
  const titration::Catalogue& catalogue_;
  titration::Titrator titrator_;
};

// The first point of a computation that must have run.
const titration::Point& FirstPoint(const titration::Result& result) {
  if (!result.ok) Bad(result.error);
  return result.runs[0].points[0];
}

// --sweep: the library's adaptive steps, as the program's sweep takes them,
// with the curves and the family of the "sweep" section.
int Sweep(const titration::System& system, const titration::Catalogue& catalogue, const std::string& section) {
  titration::Request request;
  std::string error;
  if (!ReadSweepRequest(!section.empty() ? section : R"({"y1": {"quantity": "pH"}})", sweep_request.runs, request,
                        error))
    Bad(error);
  const titration::Result result = titration::Compute(system, request, &catalogue);
  if (!result.ok) {
    // Refused (the system or the choice), or computed but not to the end.
    if (!result.outline.prepared) Bad(result.error);
    std::fprintf(stderr, "kemitrax-calc : %s\n", result.error.c_str());
    return 1;
  }
  const std::string csv = SweepTable(result, sweep_request.runs);
  std::fwrite(csv.data(), 1, csv.size(), stdout);
  const std::string failures = SweepFailureLines(result);
  if (failures.empty()) return 0;
  std::fflush(stdout);
  for (std::size_t at = 0, end; (end = failures.find('\n', at)) != std::string::npos; at = end + 1)
    std::fprintf(stderr, "kemitrax-calc : %s\n", failures.substr(at, end - at).c_str());
  return 1;
}

int Calculate(const std::string& path, Range vrange, Range phrange) {
  titration::System system;
  std::string sweep, error;
  titration::Catalogue catalogue;
  if (!ReadSystemFile(path, system, sweep, error, ProgramCatalogue(catalogue))) Bad(error);
  if (sweep_request.on) return Sweep(system, catalogue, sweep);
  // The volumes asked are checked before any row is written (the first
  // run's last volume is the system's); a refused system is said first.
  const bool negative = vrange.given && (vrange.from < 0 || vrange.to < 0);
  const bool past = vrange.given && std::max(vrange.from, vrange.to) > system.Vmax * (1 + 1e-12);
  if (negative || past) {
    if (titration::Species(system, &catalogue, error).empty()) Bad(error);
    if (negative) Bad("--v : les volumes ne peuvent pas être négatifs");
    std::string shown;
    AppendNum(shown, system.Vmax);
    Bad("--v : les volumes vont au-delà de Vmax (" + shown + " ml)");
  }
  Computation computation(system, catalogue);

  // Rows are written as the points are solved: the header before the
  // first (the outline is known by then), a failed point said on stderr.
  bool header = false;
  long written = 0;
  int failures = 0;
  const titration::PointSink print = [&](int, const titration::Point& p) {
    const titration::Outline& outline = computation.outline();
    if (!header) {
      PrintHeader(outline);
      header = true;
    }
    if (!p.converged) {
      ++failures;
      FlushRows();
      std::fprintf(stderr, "kemitrax-calc : pas de convergence à v = %g ml (ligne non écrite)\n", p.v);
      return;
    }
    PrintRow(p, outline.constituents);
    ++written;
  };
  auto volumes_of = [](const Range& range) {
    std::vector<double> values(static_cast<std::size_t>(range.count));
    for (long k = 0; k < range.count; ++k) values[static_cast<std::size_t>(k)] = range.at(k);
    return values;
  };

  titration::Result result;
  std::optional<titration::Result> last;  // the last volume, from scratch
  bool closed_form = false;  // acid-base only, no buffer: the closed form's pH steps
  if (phrange.given) {
    result = computation.At(titration::Volumes::PhList(volumes_of(phrange)), print);
  } else if (vrange.given) {
    result = computation.At(titration::Volumes::List(volumes_of(vrange)), print);
  } else {
    // By default 65 equal volume steps from 0 to Vmax (the first run's last
    // volume is the system's), or the closed form's pH steps when the
    // outline says it applies. A system that may be acid-base only starts
    // with its last volume, which the closed form needs; any other with the
    // 65 volumes, the outline at their first point still telling.
    const double vmax = system.Vmax;
    std::vector<double> volumes(65);
    for (int k = 0; k < 65; ++k)
      volumes[static_cast<std::size_t>(k)] = k == 64 ? vmax : static_cast<double>(k) * (vmax / 64);
    const bool maybe_closed = system.form == titration::Form::Catalogue ||
                              (system.model.complexes.empty() && system.model.precipitates.empty() && !system.buffer_pH);
    if (maybe_closed) {
      last = computation.At(titration::Volumes::List({vmax}));
      closed_form = last->outline.acid_base_only && !last->outline.buffer;
      result = closed_form ? *last : computation.At(titration::Volumes::List(std::move(volumes)), print);
    } else {
      bool seen = false;
      result = computation.At(titration::Volumes::List(std::move(volumes)), [&](int run, const titration::Point& p) {
        if (!seen) {
          seen = true;
          closed_form = computation.outline().acid_base_only && !computation.outline().buffer;
        }
        if (!closed_form) print(run, p);
      });
    }
  }
  const titration::Outline& outline = result.outline;
  if (phrange.given && !outline.acid_base_only)
    Bad("--ph : le système contient des complexes ou des précipités ; utilisez --v");
  if (phrange.given && outline.buffer) Bad("--ph : le pH est imposé par PHTAMPON ; utilisez --v");

  if (closed_form) {
    // As the sweep does it: 150 equal pH steps from the first drop to Vmax,
    // each end solved from scratch.
    const double dvmin = system.Vmax / 64 / 256;
    if (!last) last = computation.At(titration::Volumes::List({system.Vmax}));
    const double end_pH = FirstPoint(*last).values[0];
    const bool end_converged = FirstPoint(*last).converged;
    const titration::Result first = computation.At(titration::Volumes::List({dvmin}));
    const titration::Point& start = FirstPoint(first);
    if (!end_converged || !start.converged) {
      std::fprintf(stderr, "kemitrax-calc : pas de convergence aux volumes extrêmes ; utilisez --v\n");
      return 1;
    }
    phrange.given = true;
    phrange.from = start.values[0];
    phrange.to = end_pH;
    phrange.count = 151;
    phrange.step = (phrange.to - phrange.from) / 150;
    result = computation.At(titration::Volumes::PhList(volumes_of(phrange)), print);
  }
  if (!result.ok) Bad(result.error);
  if (!header) PrintHeader(result.outline);
  FlushRows();
  if (phrange.given) {
    if (const long skipped = phrange.count - written; skipped > 0)
      std::fprintf(stderr, "kemitrax-calc : %ld pH hors de la titration (volume hors de 0..Vmax) non écrits\n", skipped);
    return 0;
  }
  return failures > 0 ? 1 : 0;
}

// The pictures of a sweep are the program's own screen at the end of its
// sweep: they are drawn by kemitrax-calc-pictures, beside this program,
// which carries the screens this one does not. It gets the same request,
// and the same standard streams, so its output and exit code are this run's.
int HandOverPictures(const char* argv0, const std::string& system_path) {
  const std::string program = ProgramDirectory(argv0) + "kemitrax-calc-pictures";
  std::vector<std::string> args{program, system_path, "--runs", std::to_string(sweep_request.runs)};
  if (!picture_request.svg.empty()) args.insert(args.end(), {"--svg", picture_request.svg});
  if (!picture_request.png.empty()) args.insert(args.end(), {"--png", picture_request.png});
  args.insert(args.end(), {"--scale", std::to_string(picture_request.scale)});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "kemitrax-calc : les images demandent %s (%s)\n", program.c_str(), std::strerror(errno));
  return kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  std::string system_path;
  Range vrange, phrange;
  bool list = false;
  int code = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if ((a == "--v" || a == "--ph") && i + 1 < argc) {
        (a == "--v" ? vrange : phrange) = ParseRange(a, argv[++i]);
      } else if (a == "--sweep") {
        sweep_request.on = true;
      } else if (a == "--runs" && i + 1 < argc) {
        double runs = 0;
        if (!ParseNumber(argv[++i], runs) || runs != std::floor(runs)) Bad("--runs : un nombre entier est attendu");
        sweep_request.runs = runs < 0 ? 0 : runs > 100 ? 100 : static_cast<int>(runs);
      } else if (std::string error; ParseSweepPictureOption(argc, argv, i, picture_request, error)) {
        if (!error.empty()) Bad(error);
      } else if (a == "--catalogue") {
        list = true;
      } else if (!a.empty() && a[0] != '-' && system_path.empty()) {
        system_path = a;
      } else {
        return Usage();
      }
    }
    if (list == !system_path.empty()) return Usage();
    if (vrange.given && phrange.given) Bad("--v et --ph ne peuvent pas être donnés ensemble");
    if (sweep_request.on && (vrange.given || phrange.given)) Bad("--sweep choisit lui-même ses volumes : sans --v ni --ph");
    if (sweep_request.runs != 1 && !sweep_request.on) Bad("--runs ne s'emploie qu'avec --sweep");
    if (std::string e = CheckSweepPictureRequest(picture_request, sweep_request.on); !e.empty()) Bad(e);
  } catch (const InputError& e) {
    std::fprintf(stderr, "kemitrax-calc : %s\n", e.message.c_str());
    return kBadInput;
  }
  if (sweep_request.on && picture_request.Any()) return HandOverPictures(argv[0], system_path);
  program_directory = ProgramDirectory(argv[0]);
  try {
    code = list ? ListCatalogue() : Calculate(system_path, vrange, phrange);
  } catch (const InputError& e) {
    std::fprintf(stderr, "kemitrax-calc : %s\n", e.message.c_str());
    code = kBadInput;
  } catch (const DataError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.message.c_str());
    code = kBadInput;
  }
  // Rows that did not reach their file (a full disk, a closed pipe) are a
  // failed run, not a finished one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kemitrax-calc : la sortie n'a pas pu être écrite (%s)\n", std::strerror(errno));
    if (code != kBadInput) code = 1;
  }
  return code;
}
