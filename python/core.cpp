// kemitrax._core: the titration library's types and its two computations
// for Python. The pure-Python layer (kemitrax/) builds the System and the
// Request; Compute runs without the GIL on copies of them, so any number of
// Python threads titrate at once, and the points come back as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "titration/titration.h"

namespace py = pybind11;
using namespace kx::titration;

namespace {

// Turns Python descriptions of a titration into the library's structs, runs them with the GIL
// released and gives the points back as numpy arrays. A dict passes through ReadSystem, or its
// parts through make_system, to give a System. compute copies that System and the Request, and a
// sink feeds each point to one RunColumns per run, whose memory ToPython then lends to numpy.
// PackSystem and UnpackSystem carry a System as bytes and must list the same fields in the same
// order. The tag type only serves as the template argument of ComputeError, which is raised by
// setting the Python error directly.
struct ComputeErrorTag {};

// A field name as a Python string, made once: a look-up hashes no
// temporary string. Used with the GIL held only.
class Field {
 public:
  // Keeps only the pointer, so the text must outlive the object; the uses here pass string
  // literals. Nothing of Python is touched, which lets the file-level fields be built during
  // static initialisation.
  explicit Field(const char* text) : text_(text) {}
  // Creates the string on the first call and returns the same object afterwards. A failed creation
  // leaves the pointer null, so the caller gets nullptr and the next call tries again.
  PyObject* get() const {
    if (!object_) object_ = PyUnicode_InternFromString(text_);  // kept for the process
    return object_;
  }

 private:
  // The constructor stores this pointer without copying the characters.
  const char* text_;
  mutable PyObject* object_ = nullptr;
};

// One run's points as the sink hands them over, in columns that become the
// result's arrays. Rows have the width of the widest point so far: values a
// point lacks (a shorter vector than its neighbours') are NaN or false,
// never garbage. Written in place, row by row: the sink runs once a point.
class RunColumns {
 public:
  // Records the expected row count but allocates nothing, so copying a fresh object to fill a
  // vector of runs is cheap. The floor of 1 matters because Add grows by doubling, and twice 0
  // would stay 0.
  explicit RunColumns(std::size_t points = 0) : rows_(std::max<std::size_t>(points, 1)) {}

  // Makes room first, in rows and then in widths, and writes the row last: the offsets i * curves_
  // and the like hold only once the widths are final for this point.
  void Add(const Point& p) {
    if (n_ == 0) Begin(p);
    // Doubling keeps the copying small when more points come than expected: starting at 248 rows,
    // 600 points grow the columns to 496 and then 992.
    if (n_ == rows_) Resize(2 * rows_);
    // Each table widens on its own, so a point with one more curve value leaves the composition
    // and precipitate tables where they are.
    if (p.values.size() > curves_) Widen(values_, curves_, p.values.size(), kNaN);
    if (p.composition.size() > species_) Widen(composition_, species_, p.composition.size(), kNaN);
    if (p.precipitates.size() > solids_) Widen(present_, solids_, p.precipitates.size(), std::uint8_t{0});
    const std::size_t i = n_++;
    v_[i] = p.v;
    x_[i] = p.x;
    converged_[i] = p.converged;
    method_[i] = static_cast<std::int8_t>(p.method);
    iterations_[i] = p.iterations;
    // A point that did not converge is still stored as a row; this count lets the caller see
    // failures without scanning the converged column.
    failed_ += p.converged ? 0 : 1;
    Row(values_.data() + i * curves_, curves_, p.values);
    Row(composition_.data() + i * species_, species_, p.composition);
    std::uint8_t* present = present_.data() + i * solids_;
    const std::size_t given = p.precipitates.size();
    // The test k < given comes first, so a short vector is not read past its end: with 3 columns
    // and 1 value given, the last two become 0.
    for (std::size_t k = 0; k < solids_; ++k) present[k] = k < given && p.precipitates[k];
  }

  // The run as a dict of arrays, row i being point i. The columns move to
  // the heap, owned by one capsule that every array holds.
  static py::dict ToPython(RunColumns&& columns, const Run& run) {
    // Moving the vectors hands over their buffers without copying the rows. The heap object is
    // needed because the arrays point into it long after this call has returned.
    auto held = std::make_unique<RunColumns>(std::move(columns));
    RunColumns& c = *held;
    // The unique_ptr still owns the object while the capsule is being made, so a throw here frees
    // it once. After the release below, the capsule's destructor is the sole owner.
    py::capsule owner(held.get(), [](void* p) { delete static_cast<RunColumns*>(p); });
    held.release();  // the capsule's now
    return c.Arrays(run, owner);
  }

 private:
  py::dict Arrays(const Run& run, const py::capsule& owner) {
    // Must come before any data() is taken: it trims the columns to the points received, and
    // shrinking may move a buffer that an array would otherwise still point to.
    Resize(n_);
    const auto n = static_cast<py::ssize_t>(n_);
    const py::dtype f64 = py::dtype::of<double>(), flag = py::dtype::of<bool>();
    py::list names;
    for (const Curve& c : run.curves)
      names.append(py::make_tuple(c.name, static_cast<int>(c.quantity), c.species, c.right));
    static const Field kXName("x_name"), kCurves("curves"), kV("v"), kX("x"), kValues("values"),
        kConverged("converged"), kMethod("method"), kIterations("iterations"), kPresent("precipitates"),
        kComposition("composition"), kFailed("failed");
    py::dict d;
    auto put = [&d](const Field& key, py::object value) {
      // PyDict_SetItem takes its own reference, so value may drop its one on return. On failure
      // the Python error is already set, and the exception carries it out.
      if (!key.get() || PyDict_SetItem(d.ptr(), key.get(), value.ptr()) != 0) throw py::error_already_set();
    };
    put(kXName, py::str(run.x_name));
    put(kCurves, std::move(names));
    // Empty strides mean C order, worked out from the shape. Passing owner as the base makes numpy
    // refer to the column's memory instead of copying it, and keeps that memory alive as long as
    // the array.
    auto array = [&owner](const py::dtype& type, std::vector<py::ssize_t> shape, const void* data) {
      return py::array(type, std::move(shape), {}, data, owner);
    };
    put(kV, array(f64, {n}, v_.data()));
    put(kX, array(f64, {n}, x_.data()));
    put(kValues, array(f64, {n, Width(curves_)}, values_.data()));
    put(kConverged, array(flag, {n}, converged_.data()));
    put(kMethod, array(py::dtype::of<std::int8_t>(), {n}, method_.data()));
    put(kIterations, array(py::dtype::of<std::int32_t>(), {n}, iterations_.data()));
    // The flags are bytes holding 0 or 1, the layout of a numpy bool, so the column can be viewed
    // as bool without conversion.
    put(kPresent, array(flag, {n, Width(solids_)}, present_.data()));
    put(kComposition, array(f64, {n, Width(species_)}, composition_.data()));
    put(kFailed, py::int_(failed_));
    return d;
  }

  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  static py::ssize_t Width(std::size_t w) { return static_cast<py::ssize_t>(w); }

  // The first point gives the widths: one allocation a column for the
  // points expected.
  void Begin(const Point& p) {
    // The widths must be set before Resize, which multiplies them by the row count to size the
    // three tables.
    curves_ = p.values.size();
    species_ = p.composition.size();
    solids_ = p.precipitates.size();
    Resize(rows_);
  }

  // Room for `rows` points; fewer than now keeps the first ones, and gives
  // back the memory when much of it would go unused (adaptive steps make
  // fewer points than the 248 expected).
  void Resize(std::size_t rows) {
    // Compared with the old row count, so it must be worked out before rows_ changes. Going from
    // 248 to 60 rows shrinks, since 60 < 124; going from 248 to 200 keeps the spare memory and
    // saves a reallocation.
    const bool shrink = rows < rows_ && rows < rows_ / 2;
    rows_ = rows;
    Fit(v_, rows, shrink);
    Fit(x_, rows, shrink);
    Fit(converged_, rows, shrink);
    Fit(method_, rows, shrink);
    Fit(iterations_, rows, shrink);
    // A table is stored row after row, so changing the number of rows at a fixed width leaves the
    // earlier rows at their offsets. A change of width moves them, which is why Widen is separate.
    Fit(values_, rows * curves_, shrink);
    Fit(composition_, rows * species_, shrink);
    Fit(present_, rows * solids_, shrink);
  }

  template <typename T>
  static void Fit(std::vector<T>& column, std::size_t size, bool shrink) {
    // resize alone lowers the size but keeps the capacity; only the shrink request below can
    // return memory.
    column.resize(size);
    if (shrink) column.shrink_to_fit();
  }

  // A short loop rather than memmove: rows are a few numbers, and this runs
  // for every point.
  static void Row(double* out, std::size_t width, const std::vector<double>& row) {
    // Add has already widened the table, so the row is at most as wide as it. A row of 2 values in
    // a table of width 3 gets NaN in its third place.
    const std::size_t n = std::min(width, row.size());
    const double* in = row.data();
    for (std::size_t k = 0; k < n; ++k) out[k] = in[k];
    for (std::size_t k = n; k < width; ++k) out[k] = kNaN;
  }

  // A point wider than the table: the rows so far take the new width.
  template <typename T>
  void Widen(std::vector<T>& table, std::size_t& width, std::size_t wider, T fill) {
    // Allocates for all rows_, not just the n_ filled, so later points still have room. Going from
    // width 2 to 3, row 1 moves from offset 2 to offset 3, and offset 5 keeps the fill value.
    std::vector<T> out(rows_ * wider, fill);
    for (std::size_t i = 0; i < n_; ++i)
      std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(i * width), width,
                  out.begin() + static_cast<std::ptrdiff_t>(i * wider));
    table = std::move(out);
    width = wider;
  }

  // n_ counts the rows filled and rows_ the rows allocated, with n_ <= rows_ between calls. The
  // three widths stay 0 until the first point.
  std::size_t n_ = 0, rows_ = 1, curves_ = 0, solids_ = 0, species_ = 0;
  int failed_ = 0;
  std::vector<double> v_, x_, values_, composition_;
  // Bytes rather than std::vector<bool>, which packs bits and has no data() that numpy could view.
  std::vector<std::uint8_t> converged_, present_;
  std::vector<std::int8_t> method_;
  std::vector<std::int32_t> iterations_;
};

// --- A fast reader of well-formed systems --------------------------------------------
// The calculator's schema as Python dicts, read without building a Python
// object: a system the Python reader would take as it stands. Anything else
// (a wrong type, an unknown or missing field, a value out of range, a numpy
// scalar) gives nothing, and the Python reader, which names the fault, takes over.

bool Number(PyObject* o, double& out) {
  // The exact check leaves out subclasses of float, numpy's float64 among them; those go to the
  // Python reader. NaN and infinities are refused as well.
  if (PyFloat_CheckExact(o)) {
    out = PyFloat_AS_DOUBLE(o);
    return std::isfinite(out);
  }
  // bool is a subclass of int, so the exact check refuses True and False instead of reading them
  // as 1 and 0.
  if (PyLong_CheckExact(o)) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    // -1 is both a valid value and the error mark, so only a pending Python error makes it a
    // failure. The error is cleared because refusal is signalled by the return value alone.
    if (overflow || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return false;
    }
    out = static_cast<double>(v);
    return true;
  }
  return false;
}

// Refuses a string that has no UTF-8 form, such as one with a lone surrogate, and clears the error
// that raises. The length is passed on, so a NUL character inside the text is kept.
bool Text(PyObject* o, std::string& out) {
  if (!PyUnicode_CheckExact(o)) return false;
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(o, &n);
  if (!p) {
    PyErr_Clear();
    return false;
  }
  out.assign(p, static_cast<std::size_t>(n));
  return true;
}

// Shared by all the readers below; their Python strings appear at the first look-up, when the GIL
// is held.
const Field kConstituents("constituents"), kComplexes("complexes"), kPrecipitates("precipitates"), kPCINI("PCINI"),
    kPCTIT("PCTIT"), kV0("V0"), kVmax("Vmax"), kPKI("PKI"), kPHTAMPON("PHTAMPON"), kSweep("sweep"), kBeaker("beaker"),
    kBurette("burette"), kName("name"), kPKa("pKa"), kLogBeta("log_beta"), kPKs("pKs"), kStoichiometry("stoichiometry");

// The value of a field (borrowed), nullptr when absent.
PyObject* Get(PyObject* d, const Field& key) {
  PyObject* key_object = key.get();
  return key_object ? PyDict_GetItem(d, key_object) : nullptr;
}

// Whether the dict has no key but these: as many of them found as it has keys.
bool OnlyKeys(PyObject* d, std::initializer_list<const Field*> keys) {
  // Dict keys are unique, so equal counts mean that nothing else is there. With name and pKa
  // allowed, a dict of name, pKa and x finds 2 of 3 keys and fails. Keys may be absent, so callers
  // check the required ones themselves.
  Py_ssize_t found = 0;
  for (const Field* key : keys) found += Get(d, *key) != nullptr;
  return found == PyDict_GET_SIZE(d);
}

// A list or tuple as a sequence of borrowed items.
bool Items(PyObject* o, std::vector<PyObject*>& out) {
  // Clears first so that one vector can serve several calls. The items stay borrowed: they are
  // valid only while the container holds them, so nothing may change it during the reading.
  out.clear();
  if (PyList_CheckExact(o)) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) out.push_back(PyList_GET_ITEM(o, i));
    return true;
  }
  if (PyTuple_CheckExact(o)) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(o); ++i) out.push_back(PyTuple_GET_ITEM(o, i));
    return true;
  }
  return false;
}

// Keeps the dict's order. On failure out may hold the entries read so far, which does no harm
// because ReadSystem then drops the whole System.
bool ReadTotals(PyObject* o, Totals& out) {
  if (!PyDict_CheckExact(o)) return false;
  PyObject *k, *v;
  Py_ssize_t pos = 0;
  while (PyDict_Next(o, &pos, &k, &v)) {
    std::string name;
    double x;
    if (!Text(k, name) || !Number(v, x)) return false;
    out.emplace_back(std::move(name), x);
  }
  return true;
}

// The constant's key depends on the table: log_beta for complexes and pKs for precipitates. An
// absent table counts as an empty one, while a table of the wrong type is refused.
bool ReadReactions(PyObject* root, const Field& table, const Field& constant, std::vector<Reaction>& out) {
  PyObject* list = Get(root, table);
  if (!list) return true;
  std::vector<PyObject*> items;
  if (!Items(list, items)) return false;
  for (PyObject* r : items) {
    // Two keys in all, none but these two, means that both are present. The look-ups below rely on
    // it, since Number and the dict check must not receive a null pointer.
    if (!PyDict_CheckExact(r) || PyDict_GET_SIZE(r) != 2 || !OnlyKeys(r, {&constant, &kStoichiometry})) return false;
    Reaction reaction;
    if (!Number(Get(r, constant), reaction.constant)) return false;
    PyObject* st = Get(r, kStoichiometry);
    if (!PyDict_CheckExact(st)) return false;
    PyObject *k, *v;
    Py_ssize_t pos = 0;
    while (PyDict_Next(st, &pos, &k, &v)) {
      std::string name;
      // A coefficient must be an int: 2 is taken, 2.0 is left to the Python reader.
      if (!Text(k, name) || !PyLong_CheckExact(v)) return false;
      long c = PyLong_AsLong(v);
      if (c == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
      }
      // The bounds also ensure that the cast to int below loses nothing where long is wider.
      if (c < -1000 || c > 1000) return false;
      reaction.stoichiometry.emplace_back(std::move(name), static_cast<int>(c));
    }
    out.push_back(std::move(reaction));
  }
  return true;
}

// Each item is a pair of name and concentration. The count is the caller's and runs on from the
// beaker to the burette.
bool ReadProducts(PyObject* root, const Field& vessel, std::vector<ProductAmount>& out, std::size_t& count) {
  PyObject* list = Get(root, vessel);
  if (!list) return true;
  std::vector<PyObject*> items, pair;
  if (!Items(list, items)) return false;
  for (PyObject* item : items) {
    if (!Items(item, pair) || pair.size() != 2) return false;
    ProductAmount p;
    if (!Text(pair[0], p.name) || !Number(pair[1], p.concentration) || !(p.concentration > 0)) return false;
    // The limit of 6 covers both vessels together: 4 products in the beaker and 3 in the burette
    // fail at the third of the burette.
    if (++count > 6) return false;
    out.push_back(std::move(p));
  }
  return true;
}

// Fields that are absent keep the defaults set here, 10, 10 and 14. The range checks come after
// the loop, so they apply to given values and defaults alike.
bool ReadCommon(PyObject* root, System& s) {
  struct Entry {
    const Field& key;
    double* value;
  } fields[] = {{kV0, &s.V0}, {kVmax, &s.Vmax}, {kPKI, &s.pKi}};
  s.V0 = 10;
  s.Vmax = 10;
  s.pKi = 14;
  for (const auto& f : fields)
    if (PyObject* o = Get(root, f.key); o && !Number(o, *f.value)) return false;
  if (!(s.V0 > 0) || !(s.Vmax > 0) || !(s.pKi > 0)) return false;
  if (PyObject* o = Get(root, kPHTAMPON)) {
    double ph;
    // Both ends are excluded, so 0 and 14 are refused. Without the key, buffer_pH is left
    // untouched.
    if (!Number(o, ph) || !(ph > 0 && ph < 14)) return false;
    s.buffer_pH = ph;
  }
  return true;
}

// Fills a local System and returns it only once everything has been accepted, so a refusal halfway
// leaves nothing behind. No Python error is raised for a refusal; the caller sees None.
std::optional<System> ReadSystem(PyObject* root) {
  if (!PyDict_CheckExact(root)) return std::nullopt;
  System s;
  // The presence of this key alone picks the form: with it the system lists its own species and
  // reactions, without it the products of a catalogue.
  if (PyObject* cons = Get(root, kConstituents)) {
    // A key of the other form, such as beaker, makes the dict unacceptable here. sweep is allowed
    // as a key, but its value is not read.
    if (!OnlyKeys(root, {&kConstituents, &kComplexes, &kPrecipitates, &kPCINI, &kPCTIT, &kV0, &kVmax, &kPKI, &kPHTAMPON, &kSweep}))
      return std::nullopt;
    std::vector<PyObject*> items, pka;
    if (!Items(cons, items)) return std::nullopt;
    for (PyObject* c : items) {
      if (!PyDict_CheckExact(c) || !OnlyKeys(c, {&kName, &kPKa})) return std::nullopt;
      Constituent constituent;
      PyObject* name = Get(c, kName);
      // name is required and pKa optional: without pKa the constituent keeps an empty list.
      if (!name || !Text(name, constituent.name)) return std::nullopt;
      if (PyObject* p = Get(c, kPKa)) {
        if (!Items(p, pka)) return std::nullopt;
        for (PyObject* x : pka) {
          double v;
          if (!Number(x, v)) return std::nullopt;
          constituent.pka.push_back(v);
        }
      }
      s.model.constituents.push_back(std::move(constituent));
    }
    if (!ReadReactions(root, kComplexes, kLogBeta, s.model.complexes) ||
        !ReadReactions(root, kPrecipitates, kPKs, s.model.precipitates))
      return std::nullopt;
    if (PyObject* t = Get(root, kPCINI); t && !ReadTotals(t, s.model.beaker)) return std::nullopt;
    if (PyObject* t = Get(root, kPCTIT); t && !ReadTotals(t, s.model.burette)) return std::nullopt;
  } else {
    // An empty dict passes this test, with 0 keys found of 0, and is then refused below because it
    // names no product.
    if (!OnlyKeys(root, {&kBeaker, &kBurette, &kV0, &kVmax, &kPKI, &kPHTAMPON, &kSweep})) return std::nullopt;
    s.form = Form::Catalogue;
    std::size_t count = 0;
    // The order matters for the shared count: the burette's products are added to those of the
    // beaker, and the test for 0 comes last. One empty vessel is accepted, two are not.
    if (!ReadProducts(root, kBeaker, s.products.beaker, count) ||
        !ReadProducts(root, kBurette, s.products.burette, count) || count == 0)
      return std::nullopt;
  }
  if (!ReadCommon(root, s)) return std::nullopt;
  return s;
}

// --- The system as bytes --------------------------------------------------------------
// What pickling sends: lengths, texts and numbers little-endian, in the
// order of the struct's fields, after a version byte. Read back with every
// length checked, so that cut or foreign bytes give an error, never a read
// past the end.

constexpr char kStateVersion = 1;

// Appends bytes with shifts, so the result does not depend on the machine's byte order. U32(300)
// gives 44, 1, 0, 0.
class Packer {
 public:
  void Byte(unsigned char b) { out_.push_back(static_cast<char>(b)); }
  void U32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) Byte(static_cast<unsigned char>(v >> (8 * k)));
  }
  // Sends the bit pattern through memcpy, so each double comes back bit for bit, the sign of zero
  // included.
  void F64(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    for (int k = 0; k < 8; ++k) Byte(static_cast<unsigned char>(v >> (8 * k)));
  }
  void Text(const std::string& t) {
    U32(static_cast<std::uint32_t>(t.size()));
    out_.append(t);
  }
  void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
  // Moves the buffer out, so it must be the last call on a Packer.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Packer writes, under the invariant at_ <= in_.size(). It views the bytes without
// owning them, so they must outlive it.
class Unpacker {
 public:
  explicit Unpacker(std::string_view in) : in_(in) {}
  unsigned char Byte() {
    Need(1);
    return static_cast<unsigned char>(in_[at_++]);
  }
  std::uint32_t U32() {
    // One check covers the four reads that follow, so the loop can index freely.
    Need(4);
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= std::uint32_t{static_cast<unsigned char>(in_[at_++])} << (8 * k);
    return v;
  }
  double F64() {
    Need(8);
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= std::uint64_t{static_cast<unsigned char>(in_[at_++])} << (8 * k);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  std::string Text() {
    const std::uint32_t n = U32();
    // Checked before the substring is taken, since substr would quietly shorten a text that runs
    // past the end.
    Need(n);
    std::string t(in_.substr(at_, n));
    at_ += n;
    return t;
  }
  // A count of items of at least `item` bytes each: no more than the bytes left can hold.
  std::size_t Count(std::size_t item) {
    const std::uint32_t n = U32();
    // Stops a corrupt count before the caller allocates for it: with 100 bytes left and items of
    // at least 12, a count above 8 fails.
    if (n > (in_.size() - at_) / item) Fail();
    return n;
  }
  void End() const {
    if (at_ != in_.size()) Fail();
  }

 private:
  void Need(std::size_t n) const {
    // Compares with the bytes left rather than testing at_ + n, which could wrap around for a huge
    // n. The subtraction cannot go below zero, because at_ never passes the end.
    if (n > in_.size() - at_) Fail();
  }
  [[noreturn]] static void Fail() { throw py::value_error("état de System invalide"); }
  std::string_view in_;
  std::size_t at_ = 0;
};

void PackReactions(Packer& p, const std::vector<Reaction>& reactions) {
  p.Count(reactions.size());
  for (const Reaction& r : reactions) {
    p.F64(r.constant);
    p.Count(r.stoichiometry.size());
    for (const auto& [name, c] : r.stoichiometry) {
      p.Text(name);
      // A negative coefficient travels as its two's complement: -1 becomes 0xFFFFFFFF, and
      // UnpackReactions casts it back through int32_t.
      p.U32(static_cast<std::uint32_t>(c));
    }
  }
}

std::vector<Reaction> UnpackReactions(Unpacker& u) {
  // 12 is the least a reaction can take: 8 bytes of constant and 4 for the count of an empty
  // stoichiometry. In the same way 8 below is a text length and a coefficient.
  std::vector<Reaction> out(u.Count(12));
  for (Reaction& r : out) {
    r.constant = u.F64();
    r.stoichiometry.resize(u.Count(8));
    for (auto& [name, c] : r.stoichiometry) {
      name = u.Text();
      c = static_cast<std::int32_t>(u.U32());
    }
  }
  return out;
}

// An entry takes at least 12 bytes, 4 for the length of the name and 8 for the number, which is
// the item size that UnpackTotals passes to Count.
void PackTotals(Packer& p, const Totals& totals) {
  p.Count(totals.size());
  for (const auto& [name, c] : totals) {
    p.Text(name);
    p.F64(c);
  }
}

Totals UnpackTotals(Unpacker& u) {
  Totals out(u.Count(12));
  for (auto& [name, c] : out) {
    name = u.Text();
    c = u.F64();
  }
  return out;
}

void PackProducts(Packer& p, const std::vector<ProductAmount>& products) {
  p.Count(products.size());
  for (const ProductAmount& a : products) {
    p.Text(a.name);
    p.F64(a.concentration);
  }
}

std::vector<ProductAmount> UnpackProducts(Unpacker& u) {
  std::vector<ProductAmount> out(u.Count(12));
  for (ProductAmount& a : out) {
    a.name = u.Text();
    a.concentration = u.F64();
  }
  return out;
}

// An empty system takes 63 bytes: 2 for version and form, 28 for seven counts, 24 for three
// volumes and constants, 9 for the buffer. A constituent with a one-letter name and one pKa adds
// 17. Any change of layout needs the same change in UnpackSystem and a new version number.
std::string PackSystem(const System& s) {
  Packer p;
  p.Byte(kStateVersion);
  p.Byte(s.form == Form::Catalogue);
  p.Count(s.model.constituents.size());
  for (const Constituent& c : s.model.constituents) {
    p.Text(c.name);
    p.Count(c.pka.size());
    for (double v : c.pka) p.F64(v);
  }
  PackReactions(p, s.model.complexes);
  PackReactions(p, s.model.precipitates);
  PackTotals(p, s.model.beaker);
  PackTotals(p, s.model.burette);
  PackProducts(p, s.products.beaker);
  PackProducts(p, s.products.burette);
  p.F64(s.V0);
  p.F64(s.Vmax);
  p.F64(s.pKi);
  p.Byte(s.buffer_pH.has_value());
  // Written even without a buffer, as 0, so that the layout does not depend on the flag.
  p.F64(s.buffer_pH.value_or(0));
  return p.Take();
}

// Checks the version before anything else, since the rest can be understood only in a known
// layout. The values themselves are not tested for range, only the lengths.
System UnpackSystem(std::string_view state) {
  Unpacker u(state);
  if (u.Byte() != kStateVersion) throw py::value_error("état de System d'une autre version du module");
  System s;
  s.form = u.Byte() ? Form::Catalogue : Form::Explicit;
  s.model.constituents.resize(u.Count(8));
  for (Constituent& c : s.model.constituents) {
    c.name = u.Text();
    c.pka.resize(u.Count(8));
    for (double& v : c.pka) v = u.F64();
  }
  s.model.complexes = UnpackReactions(u);
  s.model.precipitates = UnpackReactions(u);
  s.model.beaker = UnpackTotals(u);
  s.model.burette = UnpackTotals(u);
  s.products.beaker = UnpackProducts(u);
  s.products.burette = UnpackProducts(u);
  s.V0 = u.F64();
  s.Vmax = u.F64();
  s.pKi = u.F64();
  const bool buffered = u.Byte() != 0;
  // Read whatever the flag says: skipping it would leave 8 bytes over and make End fail.
  const double ph = u.F64();
  if (buffered) s.buffer_pH = ph;
  // Bytes left over mean that the input is not what PackSystem wrote, even if every field could be
  // read.
  u.End();
  return s;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Kemitrax titration library (binding; use the kemitrax package)";
  // Static because the lambdas below use it without capturing it and run long after this function
  // has returned. Deriving from RuntimeError lets Python code catch either type.
  static py::exception<ComputeErrorTag> compute_error(m, "ComputeError", PyExc_RuntimeError);

  py::enum_<Quantity>(m, "Quantity")
      .value("Percent", Quantity::Percent)
      .value("pH", Quantity::pH)
      .value("Concentration", Quantity::Concentration)
      .value("MinusLogC", Quantity::MinusLogC)
      .value("Total", Quantity::Total)
      .value("MinusLogTotal", Quantity::MinusLogTotal)
      .value("LinearCombination", Quantity::LinearCombination)
      .value("Potential", Quantity::Potential)
      .value("Conductance", Quantity::Conductance)
      .value("Volume", Quantity::Volume);
  m.def("quantity_named", &QuantityNamed, py::arg("name"));

  // Lists are converted by copying, so c.pka.append(x) in Python changes a temporary list; a new
  // list has to be assigned to the attribute.
  py::class_<Constituent>(m, "Constituent")
      .def(py::init([](std::string name, std::vector<double> pka) { return Constituent{std::move(name), std::move(pka)}; }),
           py::arg("name"), py::arg("pka") = std::vector<double>{})
      .def_readwrite("name", &Constituent::name)
      .def_readwrite("pka", &Constituent::pka);
  py::class_<Reaction>(m, "Reaction")
      .def(py::init([](double constant, Stoichiometry st) { return Reaction{constant, std::move(st)}; }),
           py::arg("constant"), py::arg("stoichiometry"))
      .def_readwrite("constant", &Reaction::constant)
      .def_readwrite("stoichiometry", &Reaction::stoichiometry);

  py::enum_<Form>(m, "Form").value("Explicit", Form::Explicit).value("Catalogue", Form::Catalogue);

  // The properties flatten model and products into plain attributes. Their getters return copies,
  // so a change takes effect only when the whole list is assigned back.
  py::class_<System>(m, "System")
      .def(py::init<>())
      .def_property(
          "catalogue_form", [](const System& s) { return s.form == Form::Catalogue; },
          [](System& s, bool c) { s.form = c ? Form::Catalogue : Form::Explicit; })
      .def_property(
          "constituents", [](const System& s) { return s.model.constituents; },
          [](System& s, std::vector<Constituent> v) { s.model.constituents = std::move(v); })
      .def_property(
          "complexes", [](const System& s) { return s.model.complexes; },
          [](System& s, std::vector<Reaction> v) { s.model.complexes = std::move(v); })
      .def_property(
          "precipitates", [](const System& s) { return s.model.precipitates; },
          [](System& s, std::vector<Reaction> v) { s.model.precipitates = std::move(v); })
      .def_property(
          "beaker_totals", [](const System& s) { return s.model.beaker; },
          [](System& s, Totals v) { s.model.beaker = std::move(v); })
      .def_property(
          "burette_totals", [](const System& s) { return s.model.burette; },
          [](System& s, Totals v) { s.model.burette = std::move(v); })
      .def_property(
          "beaker_products",
          [](const System& s) {
            std::vector<std::pair<std::string, double>> out;
            for (const ProductAmount& p : s.products.beaker) out.emplace_back(p.name, p.concentration);
            return out;
          },
          [](System& s, const std::vector<std::pair<std::string, double>>& v) {
            // The argument is a converted copy, so clearing the products cannot empty it, even
            // when Python assigns back a list it has just read. The setter replaces and does not
            // append.
            s.products.beaker.clear();
            for (const auto& [name, c] : v) s.products.beaker.push_back({name, c});
          })
      .def_property(
          "burette_products",
          [](const System& s) {
            std::vector<std::pair<std::string, double>> out;
            for (const ProductAmount& p : s.products.burette) out.emplace_back(p.name, p.concentration);
            return out;
          },
          [](System& s, const std::vector<std::pair<std::string, double>>& v) {
            s.products.burette.clear();
            for (const auto& [name, c] : v) s.products.burette.push_back({name, c});
          })
      .def_readwrite("V0", &System::V0)
      .def_readwrite("Vmax", &System::Vmax)
      .def_readwrite("pKi", &System::pKi)
      .def_readwrite("buffer_pH", &System::buffer_pH)
      // A few hundred bytes instead of a tuple of lists: a batch sends one a result.
      .def(py::pickle([](const System& s) { return py::bytes(PackSystem(s)); },
                      [](const py::bytes& state) { return UnpackSystem(std::string_view(state)); }));

  m.def(
      "pack_system", [](const System& s) { return py::bytes(PackSystem(s)); }, py::arg("system"),
      "The system as bytes (what pickling sends).");
  m.def(
      "unpack_system", [](const py::bytes& state) { return UnpackSystem(std::string_view(state)); },
      py::arg("state"), "The system of pack_system's bytes.");

  // The argument holds its reference for the whole call, which keeps the borrowed items inside it
  // valid. An empty optional reaches Python as None.
  m.def(
      "read_system", [](py::handle root) { return ReadSystem(root.ptr()); }, py::arg("root"),
      "The System of a well-formed dict in the calculator's schema, None otherwise (the Python reader says why).");

  // One call for a whole system: what the Python reader builds, converted at once.
  m.def(
      "make_system",
      [](bool catalogue_form, const std::vector<std::pair<std::string, std::vector<double>>>& constituents,
         const std::vector<std::pair<double, Stoichiometry>>& complexes,
         const std::vector<std::pair<double, Stoichiometry>>& precipitates, Totals beaker_totals,
         Totals burette_totals, const std::vector<std::pair<std::string, double>>& beaker_products,
         const std::vector<std::pair<std::string, double>>& burette_products, double V0, double Vmax, double pKi,
         std::optional<double> buffer_pH) {
        // Copies the fields as given, without the range checks of ReadSystem.
        System s;
        s.form = catalogue_form ? Form::Catalogue : Form::Explicit;
        for (const auto& [name, pka] : constituents) s.model.constituents.push_back({name, pka});
        for (const auto& [k, st] : complexes) s.model.complexes.push_back({k, st});
        for (const auto& [k, st] : precipitates) s.model.precipitates.push_back({k, st});
        s.model.beaker = std::move(beaker_totals);
        s.model.burette = std::move(burette_totals);
        for (const auto& [name, c] : beaker_products) s.products.beaker.push_back({name, c});
        for (const auto& [name, c] : burette_products) s.products.burette.push_back({name, c});
        s.V0 = V0;
        s.Vmax = Vmax;
        s.pKi = pKi;
        s.buffer_pH = buffer_pH;
        return s;
      },
      py::arg("catalogue_form"), py::arg("constituents"), py::arg("complexes"), py::arg("precipitates"),
      py::arg("beaker_totals"), py::arg("burette_totals"), py::arg("beaker_products"), py::arg("burette_products"),
      py::arg("V0"), py::arg("Vmax"), py::arg("pKi"), py::arg("buffer_pH"));

  py::class_<Axis>(m, "Axis")
      .def(py::init([](Quantity q, std::vector<std::string> species) { return Axis{q, std::move(species)}; }),
           py::arg("quantity"), py::arg("species") = std::vector<std::string>{})
      .def_readwrite("quantity", &Axis::quantity)
      .def_readwrite("species", &Axis::species);

  py::class_<Request>(m, "Request")
      .def(py::init<>())
      .def_readwrite("y1", &Request::y1)
      .def_readwrite("y2", &Request::y2)
      .def_readwrite("x", &Request::x)
      .def_property(
          "constant", [](const Request& r) { return r.coefficients.constant; },
          [](Request& r, double c) { r.coefficients.constant = c; })
      .def_property(
          "coefficients", [](const Request& r) { return r.coefficients.species; },
          [](Request& r, std::vector<std::pair<std::string, double>> c) { r.coefficients.species = std::move(c); })
      .def("adaptive", [](Request& r) { r.volumes = Volumes::Adaptive(); })
      .def(
          "fixed",
          [](Request& r, py::array_t<double, py::array::c_style | py::array::forcecast> v) {
            // The array type converts other numeric types to double and gives contiguous memory,
            // so p to p + size() covers every element. The values are copied, and the Request does
            // not depend on the numpy array afterwards.
            const double* p = v.data();
            r.volumes = Volumes::List(std::vector<double>(p, p + v.size()));
          },
          py::arg("volumes"))
      .def("ph_list", [](Request& r, std::vector<double> ph) { r.volumes = Volumes::PhList(std::move(ph)); }, py::arg("ph"))
      .def_readwrite("runs", &Request::runs)
      .def_readwrite("composition", &Request::composition)
      .def(
          "set_increments",
          [](Request& r, double v0, double vmax, Totals beaker, Totals burette,
             std::vector<std::pair<std::string, std::vector<double>>> pka, std::vector<double> log_beta,
             std::vector<double> pks) {
            // Replaces all the increments at once: an argument left out goes back to 0 or an empty
            // list, not to its earlier value.
            r.increments = Increments{v0, vmax, std::move(beaker), std::move(burette), std::move(pka), std::move(log_beta), std::move(pks)};
          },
          py::arg("V0") = 0.0, py::arg("Vmax") = 0.0, py::arg("beaker") = Totals{}, py::arg("burette") = Totals{},
          py::arg("pka") = std::vector<std::pair<std::string, std::vector<double>>>{},
          py::arg("log_beta") = std::vector<double>{}, py::arg("pks") = std::vector<double>{});

  py::class_<Catalogue>(m, "Catalogue")
      .def_static(
          "from_directory",
          [](const std::string& directory) {
            std::string error;
            Catalogue c = Catalogue::FromDirectory(directory, error);
            // A failed load becomes a ComputeError with the library's message, so Python never
            // receives an invalid Catalogue from this function.
            if (!c.valid()) {
              PyErr_SetString(compute_error.ptr(), error.c_str());
              throw py::error_already_set();
            }
            return c;
          },
          py::arg("directory"))
      .def("valid", &Catalogue::valid)
      .def("product_names", &Catalogue::ProductNames);

  // Raises ComputeError with the library's French message on a refused system.
  m.def(
      "compute",
      [](const System& system, const Request& request, const Catalogue* catalogue,
         std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>> volumes) {
        // Copies taken under the GIL: another thread may change the Python
        // objects while this one computes. Volumes given apart let one
        // Request serve every call of the same kind.
        System s = system;
        Request r = request;
        if (volumes) {
          // Replaces the kind as well as the values: a Request set to adaptive steps runs on this
          // list. Only the copy changes, so the caller's Request stays as it was.
          const double* p = volumes->data();
          r.volumes = Volumes::List(std::vector<double>(p, p + volumes->size()));
        }
        // Adaptive steps make at most 248 points a run.
        const std::size_t points = r.volumes.kind == Volumes::Kind::Adaptive ? 248 : r.volumes.values.size();
        // The library refuses more than 19 runs: no more columns than that made before it says so.
        std::vector<RunColumns> columns(static_cast<std::size_t>(std::clamp(r.runs, 1, 19)), RunColumns(points));
        Result result;
        {
          // The inner block ends before any Python object is made, and its end takes the GIL back,
          // also when an exception leaves it. The catalogue is not copied, but the call's argument
          // keeps it alive.
          py::gil_scoped_release unlocked;
          // The tables kept by the thread: a titration after another costs no
          // allocation of them. A Titrator serves one thread at a time, and
          // nothing here calls back into Python while it computes.
          thread_local Titrator titrator;
          // Runs are numbered from 1, so run 3 fills columns[2]. The bounds test drops points of a
          // run beyond the columns made, whose number is clamped: 0 runs give 1 and 25 give 19.
          const PointSink sink = [&columns](int run, const Point& p) {
            if (run >= 1 && static_cast<std::size_t>(run) <= columns.size()) columns[static_cast<std::size_t>(run - 1)].Add(p);
          };
          result = titrator.Compute(s, r, catalogue, sink);
        }
        // Tested once the GIL is held again, as setting a Python error requires. Columns already
        // filled are freed as the exception leaves the function.
        if (!result.ok) {
          PyErr_SetString(compute_error.ptr(), result.error.c_str());
          throw py::error_already_set();
        }
        py::list runs;
        // Stops at the shorter of the two lists, so each table is paired with its own description.
        // A table is emptied as it is converted, and is not used again.
        for (std::size_t k = 0; k < result.runs.size() && k < columns.size(); ++k)
          runs.append(RunColumns::ToPython(std::move(columns[k]), result.runs[k]));
        return runs;
      },
      py::arg("system"), py::arg("request"), py::arg("catalogue") = nullptr, py::arg("volumes") = py::none());

  // For bench/python_overhead.py: the library's own time for what compute()
  // does, on a Titrator of the thread and a sink that keeps nothing, so that
  // the binding's and the package's shares can be told apart.
  m.def(
      "core_seconds",
      [](const System& system, const Request& request, const Catalogue* catalogue,
         py::array_t<double, py::array::c_style | py::array::forcecast> volumes, int number) {
        // The copies and the list of volumes are made before the clock starts, so the time covers
        // the computations alone.
        System s = system;
        Request r = request;
        r.volumes = Volumes::List(std::vector<double>(volumes.data(), volumes.data() + volumes.size()));
        py::gil_scoped_release unlocked;
        thread_local Titrator titrator;
        const PointSink sink = [](int, const Point&) {};
        const auto t0 = std::chrono::steady_clock::now();
        // The Results are dropped, refusals included, so this function gives a time and does not
        // raise ComputeError. With number at 0 or below the loop does not run.
        for (int k = 0; k < number; ++k) titrator.Compute(s, r, catalogue, sink);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      },
      py::arg("system"), py::arg("request"), py::arg("catalogue"), py::arg("volumes"), py::arg("number"),
      "Seconds that `number` computations by the library alone take (benchmarks).");

  m.def(
      "species",
      [](const System& system, const Catalogue* catalogue) {
        // Copied while the GIL is held, as in compute, because another thread may change the
        // Python object during the computation.
        System s = system;
        std::string error;
        std::vector<std::string> names;
        {
          py::gil_scoped_release unlocked;
          names = Species(s, catalogue, error);
        }
        // The error text is the only sign of failure used here: an empty list of names with no
        // message is returned as a valid answer.
        if (!error.empty()) {
          PyErr_SetString(compute_error.ptr(), error.c_str());
          throw py::error_already_set();
        }
        return names;
      },
      py::arg("system"), py::arg("catalogue") = nullptr);
}
