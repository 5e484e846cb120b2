// The titration as a library: the composition of a titrated solution and
// the curves of a titration, computed without any screen, file menu or
// shared state. Every call works on its own objects only: calls on several
// threads at once give bit-identical results to the same calls made one
// after the other. A Catalogue is read-only once built and may be shared
// between threads.
//
// Use:
//   kx::titration::System sys;                      // an explicit model...
//   sys.model.constituents = {{"NH3", {9.2}}};
//   sys.model.beaker = {{"NH3", 0.1}};
//   sys.model.burette = {{"H+", 0.1}};
//   sys.V0 = 10; sys.Vmax = 20;
//   // ...or catalogue products by name, with the catalogue passed in:
//   //   sys.form = Form::Catalogue; sys.products.beaker = {{"NH3", 0.1}};
//   //   auto cat = Catalogue::FromDirectory(program_dir, error);  // fic1.fic, pka.fic, pks.fic
//   kx::titration::Request req;                     // pH against v, adaptive steps
//   req.y1 = {Quantity::pH, {}};
//   kx::titration::Result res = kx::titration::Compute(sys, req, &cat);
//   if (!res.ok) { /* res.error: French message naming the field */ }
//   for (const Run& run : res.runs)
//     for (const Point& p : run.points) { p.x; p.values[curve]; p.converged; p.method; }
//   // Many titrations: one Titrator a thread keeps its tables between calls,
//   // and a sink takes the points as they come instead of the runs holding them.
//   kx::titration::Titrator t;
//   t.Compute(sys, req, &cat, [](int run, const Point& p) { /* ... */ });
//
// Errors are values (Result::ok, Result::error), never exceptions: the
// browser build compiles without them. Messages are French, in UTF-8, and
// name the field at fault as the calculator's input names it.
//
// Species and components are named as the program names them: "H+", "HO-"
// (or "OH-"), a constituent's base form ("NH3"), its protonated forms
// ("(H+)NH3", "(H+)2PO4"...), complexes, precipitates; Species() lists them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx::titration {

// --- The system -----------------------------------------------------------------

struct Constituent {
  std::string name;          // UTF-8, 1..11 characters: the base form L
  std::vector<double> pka;   // 0..4 values, increasing (pKa1 the most acidic)
};

// Coefficients by component name: "H+" (negative for hydroxide), "HO-" or
// "OH-" (hydroxide ions, stored as negative H+), or a constituent name.
using Stoichiometry = std::vector<std::pair<std::string, int>>;

struct Reaction {
  double constant = 0;  // log beta of a complex, pKs of a precipitate
  Stoichiometry stoichiometry;
};

// Totals in mol/l by component name (absent: 0).
using Totals = std::vector<std::pair<std::string, double>>;

// The equilibrium model given directly.
struct ExplicitModel {
  std::vector<Constituent> constituents;  // at most 6
  std::vector<Reaction> complexes;        // at most 12
  std::vector<Reaction> precipitates;     // at most 6
  Totals beaker;                          // in the beaker before titration
  Totals burette;                         // in the titrating solution
};

// A catalogue product and its concentration in its vessel, mol/l (> 0).
struct ProductAmount {
  std::string name;  // as the catalogue names it (exact, else without regard to case)
  double concentration = 0;
};

// The model made from catalogue products, as the definition screen makes it.
struct CatalogueProducts {
  std::vector<ProductAmount> beaker;   // at least one product in all
  std::vector<ProductAmount> burette;  // at most 6 products in both
};

enum class Form { Explicit, Catalogue };

struct System {
  Form form = Form::Explicit;
  ExplicitModel model;         // used when form is Explicit
  CatalogueProducts products;  // used when form is Catalogue
  double V0 = 10;              // beaker volume, ml (> 0)
  double Vmax = 10;            // last added volume, ml (> 0)
  double pKi = 14;             // pKe of water
  std::optional<double> buffer_pH;  // pH imposed (0 < pH < 14), none: free pH
};

// The species databases (catalogue, acid-base table, pair table), read once
// and then only read. Empty (!valid()) until built.
class Catalogue {
 public:
  Catalogue();
  ~Catalogue();
  Catalogue(Catalogue&&) noexcept;
  Catalogue& operator=(Catalogue&&) noexcept;

  // From the three files' bytes (fic1.fic, pka.fic, pks.fic). An invalid
  // catalogue and the French message when a file is cut or inconsistent.
  static Catalogue FromBytes(std::string fic1, std::string pka, std::string pks, std::string& error);
  // From the three files in a directory.
  static Catalogue FromDirectory(const std::string& directory, std::string& error);

  bool valid() const;
  // Names of the products, in the catalogue's order (UTF-8).
  std::vector<std::string> ProductNames() const;
  // Whether a product has this name, as the catalogue form looks it up.
  bool HasProduct(const std::string& name) const;

  struct Data;
  const Data* data() const { return data_.get(); }

 private:
  std::shared_ptr<const Data> data_;
};

// --- What to compute --------------------------------------------------------------

// The quantities of the curve choice, with the program's numbers.
enum class Quantity {
  Percent = 1,            // "%": share of a constituent in a given form
  pH = 2,                 // "pH"
  Concentration = 3,      // "C": concentration of a species, mol/l
  MinusLogC = 4,          // "-log(c)"
  Total = 5,              // "S": total dissolved of a constituent, mol/l
  MinusLogTotal = 6,      // "-log(S)"
  LinearCombination = 7,  // "c.l.C": constant + sum of coefficient x concentration
  Potential = 8,          // "E": constant + sum of coefficient x log10 concentration, V
  Conductance = 9,        // "G": conductance x (v + V0) / (20 V0)
  Volume = 10,            // "v": added volume, ml
};
// The quantity of a name ("%", "pH", "C", "-log(c)", "S", "-log(S)",
// "c.l.C", "E", "G", "v"); nullopt when unknown.
std::optional<Quantity> QuantityNamed(const std::string& name);

struct Axis {
  Quantity quantity = Quantity::pH;
  // Species the quantity is taken for (one curve each for %, C, -log(c),
  // S, -log(S): base forms only for S); the species summed for c.l.C, E, G.
  std::vector<std::string> species;
};

// Coefficients of c.l.C and E (and the conductances of G, which are
// computed from the species when absent): the constant term and one
// coefficient a species. Absolute values below 100000.
struct Coefficients {
  double constant = 0;
  std::vector<std::pair<std::string, double>> species;
};

// A family: run r (1-based) uses every constant plus (r - 1) x its increment.
struct Increments {
  double V0 = 0, Vmax = 0;
  Totals beaker, burette;                                     // by component
  std::vector<std::pair<std::string, std::vector<double>>> pka;  // by constituent, per pKa
  std::vector<double> log_beta;                               // per complex
  std::vector<double> pks;                                    // per precipitate
};

// The added volumes: the program's adaptive steps (slope test on the chosen
// quantities, refinement where precipitates appear or dissolve, equal pH
// steps for acid-base-only systems without buffer, at most 248 points a
// run), a fixed list of volumes, or a list of pH (acid-base-only systems
// without buffer: the volume of each pH by the closed form; a pH that no
// volume of 0..Vmax gives is left out).
struct Volumes {
  enum class Kind { Adaptive, Fixed, pH };
  Kind kind = Kind::Adaptive;
  std::vector<double> values;  // ml (0..Vmax) or pH, in the order computed
  static Volumes Adaptive() { return {}; }
  static Volumes List(std::vector<double> v) { return {Kind::Fixed, std::move(v)}; }
  static Volumes PhList(std::vector<double> ph) { return {Kind::pH, std::move(ph)}; }
};

struct Request {
  Axis y1;                                      // left ordinate (required)
  std::optional<Axis> y2;                       // right ordinate
  Axis x{Quantity::Volume, {}};                 // abscissa (not %)
  Coefficients coefficients;
  Volumes volumes = Volumes::Adaptive();
  int runs = 1;                                 // 1..19: a family with the increments
  Increments increments;
  // Also give each point's whole composition (Point::composition).
  bool composition = false;
};

// --- The result ---------------------------------------------------------------------

enum class Method {
  Stepwise,     // the solver's Newton iteration
  Second,       // the second method took over a failed stepwise solve
  ClosedForm,   // acid-base only: the volume computed from the pH
};

struct Curve {
  std::string name;     // as the calculator's CSV names it: quantity, then species
  Quantity quantity = Quantity::pH;
  std::string species;  // empty for pH, c.l.C, E, G, v
  bool right = false;   // on the right ordinate
};

struct Point {
  double v = 0;                 // added volume, ml
  double x = 0;                 // abscissa quantity
  std::vector<double> values;   // one per curve of the run; NaN where none applies
  bool converged = true;        // false: values are NaN (fixed volumes only;
                                // the adaptive steps go round such a point)
  Method method = Method::Stepwise;
  int iterations = 0;
  std::vector<bool> precipitates;  // one per precipitate of the model: present
  // With Request::composition: the concentrations (mol/l) in the order of
  // Species() up to the precipitates: "H+", the free base forms, "HO-",
  // then the solver's species (with adaptive steps, rebuilt from the logs
  // each point keeps).
  std::vector<double> composition;
};

struct Run {
  std::string x_name;           // the abscissa's title
  std::vector<Curve> curves;
  std::vector<Point> points;
};

// The system as its first run is prepared, for a caller that checks its own
// request against it (the calculator's volumes and pH).
struct Outline {
  bool prepared = false;             // false: the system was refused
  std::vector<std::string> species;  // as Species() gives them
  int constituents = 0;              // base forms after "H+"
  int precipitates = 0;              // the last names of species
  bool acid_base_only = false;       // no complex, no precipitate: pH lists apply...
  bool buffer = false;               // ...unless the pH is imposed
  double Vmax = 0;                   // last volume of the first run, ml
};

struct Result {
  bool ok = false;
  std::string error;      // French, when !ok
  std::vector<Run> runs;  // one per run of the family
  // Adaptive steps: volumes where no solve converged, even from scratch
  // (left out of the runs; at most the first 8 of them), and their number.
  std::vector<double> failed_volumes;
  int failures = 0;
  // Fixed volumes and pH lists: kept when the request is refused once the
  // system is prepared (a volume beyond Vmax, a pH list with complexes).
  Outline outline;
};

// The titration of the system. The catalogue is needed for the catalogue
// form only (nullptr otherwise).
Result Compute(const System& system, const Request& request, const Catalogue* catalogue = nullptr);

// A point handed over as soon as it is made: its run (1-based) and the
// point, valid during the call only (the same object is filled again for
// the next point).
using PointSink = std::function<void(int run, const Point& point)>;

struct Workspace;

// A titration's tables kept from call to call: who computes many titrations
// (a batch, a worker thread) keeps one Titrator and pays for its ~200 KB of
// tables once. One object serves one thread at a time; different objects
// are independent. Results are bit-identical to Compute()'s.
class Titrator {
 public:
  Titrator();
  ~Titrator();
  Titrator(Titrator&&) noexcept;
  Titrator& operator=(Titrator&&) noexcept;

  Result Compute(const System& system, const Request& request, const Catalogue* catalogue = nullptr);
  // Each point goes to sink as it is made instead of into the runs' points,
  // which stay empty (each run's curves and x_name are still set): a long
  // list of volumes is streamed without being held.
  Result Compute(const System& system, const Request& request, const Catalogue* catalogue, const PointSink& sink);

  // The outline of the current call's system once prepared (fixed volumes
  // and pH lists): a sink can write a header before the first point.
  const Outline& outline() const { return outline_; }

  struct FreeTables {
    void operator()(Workspace* w) const;
  };

 private:
  Result Run(const System& system, const Request& request, const Catalogue* catalogue, const PointSink* sink);
  std::unique_ptr<Workspace, FreeTables> w_;
  bool fresh_ = true;  // the tables as constructed: no reset before the first call
  Outline outline_;
};

// Names of the species of a system, in the order the composition gives
// them: "H+", the constituents' base forms, "HO-", the solver's species,
// then the precipitates. Empty with error set on a bad system.
std::vector<std::string> Species(const System& system, const Catalogue* catalogue, std::string& error);

}  // namespace kx::titration
