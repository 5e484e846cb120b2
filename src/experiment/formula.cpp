// The formula compiler (recursive descent straight into the tree), the
// guarded arithmetic and the evaluator.
#include "experiment/formula.h"

#include <cmath>
#include <utility>

namespace kx {
namespace guarded {
namespace {

// Only the first failure is recorded, so later ones in the same evaluation cannot hide its cause.
// The 0 returned lets the calculation run on to its end; such a result means nothing unless
// ctx.error is still 0.
double Fail(EvalContext& ctx, integer code) {
  if (ctx.error == 0) ctx.error = code;
  return 0.0;
}

// Any error recorded from a clean start becomes `code`; an earlier error stays.
double Summarise(double r, integer before, EvalContext& ctx, integer code) {
  if (before == 0 && ctx.error != 0) {
    ctx.error = code;
    return 0.0;
  }
  return r;
}

// Multiplies n times, and a negative n takes the reciprocal of the positive power: x = 2, n = -3
// gives 1 / 8. x = 0 with n = 0 gives 1, while x = 0 with a negative n fails in DIV.
double RawIpow(double x, int n, EvalContext& ctx) {
  if (n == 0) return 1.0;
  if (n > 0) {
    double r = 1.0;
    for (int i = 0; i < n; ++i) r = MUL(r, x, ctx);
    return r;
  }
  return DIV(1.0, RawIpow(x, -n, ctx), ctx);
}

}  // namespace

double ADD(double a, double b, EvalContext& ctx) {
  // The bound is moved to the other side so that the sum is tested before it is formed. For
  // operands already within kBound, the sum can only leave the range on the side of a's sign,
  // hence one test per sign.
  if ((a >= 0 && b > kBound - a) || (a < 0 && b < -kBound - a)) return Fail(ctx, 1);
  return a + b;
}

double SUB(double a, double b, EvalContext& ctx) { return ADD(a, -b, ctx); }

double MUL(double a, double b, EvalContext& ctx) {
  // A factor of at most 1 in size cannot enlarge the other, so no test is needed. This also keeps
  // a = 0 out of the division on the next line.
  if (std::fabs(a) <= 1 || std::fabs(b) <= 1) return a * b;
  if (std::fabs(b) >= kBound / std::fabs(a)) return Fail(ctx, 2);
  return a * b;
}

double DIV(double a, double b, EvalContext& ctx) {
  // A divisor of at least 1 in size cannot enlarge a. Below 1 the test multiplies instead of
  // dividing, so b = 0 turns it into |a| >= 0, and division by zero, 0/0 included, ends as error
  // 3.
  if (std::fabs(b) >= 1) return a / b;
  if (std::fabs(a) >= kBound * std::fabs(b)) return Fail(ctx, 3);
  return a / b;
}

double SQR(double a, EvalContext& ctx) {
  if (std::fabs(a) <= 1) return a * a;
  if (std::fabs(a) >= kBound / std::fabs(a)) return Fail(ctx, 4);
  return a * a;
}

double SQRT(double a, EvalContext& ctx) {
  if (a < 0) return Fail(ctx, 5);
  return std::sqrt(a);
}

double LN(double a, EvalContext& ctx) {
  if (a <= 1e-37) return Fail(ctx, 6);
  return std::log(a);
}

// A refused argument reports LN's code 6; there is no separate code for LOG.
double LOG(double a, EvalContext& ctx) { return LN(a, ctx) / std::log(10.0); }

double EXP(double a, EvalContext& ctx) {
  // A result under 1e-37 (a below about -85.2) counts as 0 and is no error; only the upper end
  // fails.
  if (a < std::log(1e-37)) return 0.0;
  if (a >= std::log(kBound)) return Fail(ctx, 7);
  return std::exp(a);
}

double IPOW(double x, int n, EvalContext& ctx) {
  // Must be read before the power is computed: Summarise needs it to tell an error made here,
  // which becomes 15, from one made earlier, which keeps its code.
  const integer before = ctx.error;
  return Summarise(RawIpow(x, n, ctx), before, ctx, 15);
}

double POW(double a, double b, EvalContext& ctx) {
  // Whole exponents from -15 to 15 are multiplied out, which lets the base be negative: (-2)^3
  // gives -8. Any other exponent goes through LN, so a negative base then ends as error 15.
  if (std::fabs(b) <= 15 && b == std::trunc(b)) return IPOW(a, static_cast<int>(b), ctx);
  // LN would refuse 0, yet 0^0.5 is simply 0.
  if (a == 0 && b > 0) return 0.0;
  const integer before = ctx.error;
  return Summarise(EXP(MUL(b, LN(a, ctx), ctx), ctx), before, ctx, 15);
}

}  // namespace guarded

namespace {

// The end of the text is the end mark: a formula of the full 80 characters
// keeps it, and a typed "$" is an ordinary character (refused).
constexpr int kEnd = -1;
constexpr int kMaxDigits = 35;   // longest digit run of a literal
constexpr int kSamples = 150;    // samples of a function curve

std::unique_ptr<NOEUD> Node(NodeKind kind) {
  auto n = std::make_unique<NOEUD>();
  n->kind = kind;
  return n;
}

bool IsLetter(int c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The name must already be in capitals, as NormaliseFormula leaves it. 0 means no such function,
// and Name tests it as false.
byte FunctionNumber(const std::string& name) {
  if (name == "ABS") return kFnAbs;
  if (name == "LOG") return kFnLog;
  if (name == "EXP") return kFnExp;
  if (name == "LN") return kFnLn;
  if (name == "SQR") return kFnSqr;
  if (name == "SQRT") return kFnSqrt;
  return 0;
}

// Recursive descent over the normalised text; the first error stops it.
// The nesting is bounded by the 80 characters of the text.
class Parser {
 public:
  explicit Parser(std::string text) : t_(std::move(text)), e_value_(std::exp(1.0)) {}

  Compilation Run() {
    Compilation c;
    if (t_.empty()) {
      c.error = kErrEmpty;
      return c;
    }
    auto tree = Expression();
    // Expression stops at the first character it cannot use, so anything left over is an error,
    // such as the second bracket of "(X))".
    if (error_ == 0 && At(0) != kEnd) Error(kErrTrailing);
    c.error = error_;
    c.position = error_at_;
    if (error_ == 0) c.root = std::move(tree);
    return c;
  }

 private:
  // The character `ahead` places after the next one to read.
  int At(std::size_t ahead) const {
    // Reading past the end gives kEnd, so callers may look ahead without checking the length. The
    // cast keeps a character of code 255 from turning into -1 and passing for the end.
    std::size_t i = pos_ + ahead;
    return i < t_.size() ? static_cast<unsigned char>(t_[i]) : kEnd;
  }
  // The first error, found at index `at` of the text (the next character by default).
  std::unique_ptr<NOEUD> Error(byte code) { return ErrorAt(code, pos_); }
  std::unique_ptr<NOEUD> ErrorAt(byte code, std::size_t at) {
    if (error_ == 0) {
      error_ = code;
      error_at_ = at;
    }
    return nullptr;
  }
  static std::unique_ptr<NOEUD> Binary(char op, std::unique_ptr<NOEUD> l, std::unique_ptr<NOEUD> r) {
    auto n = Node(NodeKind::Binary);
    n->op = op;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }

  // A sign is accepted only at the head of an expression and covers the whole first term: -2^2 is
  // -(2^2) = -4. After an operator it needs brackets: 2*-3 is refused, 2*(-3) is not.
  std::unique_ptr<NOEUD> Expression() {
    char sign = 0;
    if (At(0) == '+' || At(0) == '-') sign = t_[pos_++];
    auto t = Term();
    if (error_) return nullptr;
    if (sign) {
      auto s = Node(NodeKind::Sign);
      s->op = sign;
      s->left = std::move(t);
      t = std::move(s);
    }
    // Each new term takes the tree so far as its left operand, so 8-3-2 is (8-3)-2 = 3. Term does
    // the same for 8/4/2 = 1.
    while (At(0) == '+' || At(0) == '-') {
      char op = t_[pos_++];
      auto r = Term();
      if (error_) return nullptr;
      t = Binary(op, std::move(t), std::move(r));
    }
    return t;
  }

  std::unique_ptr<NOEUD> Term() {
    auto t = Factor();
    if (error_) return nullptr;
    while (At(0) == '*' || At(0) == '/') {
      char op = t_[pos_++];
      auto r = Factor();
      if (error_) return nullptr;
      t = Binary(op, std::move(t), std::move(r));
    }
    return t;
  }

  // Powers also group from the left: 2^3^2 is (2^3)^2 = 64. The exponent is a Primary, so a
  // negative one must be written 2^(-1).
  std::unique_ptr<NOEUD> Factor() {
    auto t = Primary();
    if (error_) return nullptr;
    while (At(0) == '^') {
      ++pos_;
      auto r = Primary();
      if (error_) return nullptr;
      t = Binary('^', std::move(t), std::move(r));
    }
    return t;
  }

  std::unique_ptr<NOEUD> Primary() {
    const int c = At(0);
    if (IsLetter(c)) return Name();
    if (IsDigit(c)) return Literal();
    if (c == '(') {
      ++pos_;
      auto e = Expression();
      if (error_) return nullptr;
      if (At(0) != ')') return Error(kErrNoClosingParen);
      ++pos_;
      return e;
    }
    return Error(kErrNoOperand);
  }

  // Takes the whole run of letters as one name, so XY is an unknown name and not a product. E is
  // tested before the single letters and can therefore never be a variable.
  std::unique_ptr<NOEUD> Name() {
    const std::size_t start = pos_;
    std::string name;
    while (IsLetter(At(0))) name.push_back(t_[pos_++]);
    if (name == "E") {
      auto n = Node(NodeKind::Constant);
      n->value = e_value_;
      return n;
    }
    if (byte f = FunctionNumber(name)) {
      if (At(0) != '(') return Error(kErrNoParenAfterFunction);
      ++pos_;
      auto arg = Expression();
      if (error_) return nullptr;
      if (At(0) != ')') return Error(kErrNoClosingParen);
      ++pos_;
      auto n = Node(NodeKind::Function);
      n->function = f;
      n->left = std::move(arg);
      return n;
    }
    if (name.size() == 1) {
      auto n = Node(NodeKind::Variable);
      n->op = name[0];
      return n;
    }
    // The reading position is already past the name, so the error is placed at its first letter.
    return ErrorAt(kErrUnknownName, start);
  }

  // A run of digits as v := 10v + digit; false when longer than 35 digits.
  bool Digits(double& v, int& count) {
    v = 0;
    count = 0;
    while (IsDigit(At(0))) {
      v = 10 * v + (t_[pos_++] - '0');
      ++count;
    }
    return count <= kMaxDigits;
  }

  std::unique_ptr<NOEUD> Literal() {
    const std::size_t start = pos_;
    auto range_error = [&] { return ErrorAt(kErrLiteralRange, start); };
    double i = 0, f = 0, x = 0;
    int n = 0, d = 0;
    if (!Digits(i, n)) return range_error();
    // The point is taken only when a digit follows; "3." leaves it unread, and Run then refuses it
    // as trailing text.
    if (At(0) == '.' && IsDigit(At(1))) {
      ++pos_;
      if (!Digits(f, d)) return range_error();
    }
    // E belongs to the number only when digits, or a minus and digits, follow. "2E3" is 2000, but
    // "2E+3" stops after the 2 and fails on the E.
    if (At(0) == 'E' && (IsDigit(At(1)) || (At(1) == '-' && IsDigit(At(2))))) {
      ++pos_;
      bool negative = At(0) == '-';
      if (negative) ++pos_;
      if (!Digits(x, n)) return range_error();
      if (negative) x = -x;
    }
    // No powers of ten here can leave the bound: their errors are not the user's.
    EvalContext scratch;
    if (std::fabs(x) >= 37) return range_error();
    // Keeps the integer part times 10^x below 1E37 without forming the product. For x = 36 the
    // limit is 10^1: 5E36 passes, 12E36 is refused. With x = 0 the limit of 35 digits is enough.
    if (x > 0 && i >= guarded::IPOW(10, static_cast<int>(37 - x), scratch)) return range_error();
    auto node = Node(NodeKind::Constant);
    // The fraction was read as a whole number of d digits: 12.34E2 has i = 12, f = 34, d = 2 and
    // gives (12 + 34/100) * 100 = 1234.
    node->value = (i + f / guarded::IPOW(10, d, scratch)) * guarded::IPOW(10, static_cast<int>(x), scratch);
    return node;
  }

  std::string t_;
  std::size_t pos_ = 0;  // index of the next character to read
  byte error_ = 0;
  std::size_t error_at_ = 0;  // index in the text of the first error
  double e_value_;
};

// Visits the left operand before the right and keeps each name once, so the order is that of first
// appearance: B*A+B gives "BA".
void CollectVariables(const NOEUD* n, std::string& out) {
  if (n == nullptr) return;
  if (n->kind == NodeKind::Variable && out.find(n->op) == std::string::npos) out.push_back(n->op);
  CollectVariables(n->left.get(), out);
  CollectVariables(n->right.get(), out);
}

double Apply(byte function, double a, EvalContext& ctx) {
  switch (function) {
    case kFnAbs: return std::fabs(a);
    case kFnLog: return guarded::LOG(a, ctx);
    case kFnExp: return guarded::EXP(a, ctx);
    case kFnLn: return guarded::LN(a, ctx);
    case kFnSqr: return guarded::SQR(a, ctx);
    case kFnSqrt: return guarded::SQRT(a, ctx);
    default: return 0.0;
  }
}

}  // namespace

std::string NormaliseFormula(std::string_view text) {
  // Blanks count towards the 80 characters, since the cut comes before they are dropped.
  // CompileFormula makes the same cut, which its error position relies on.
  text = text.substr(0, 80);
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == ',') c = '.';  // the decimal comma
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

Compilation CompileFormula(std::string_view text) {
  Compilation c = Parser(NormaliseFormula(text)).Run();
  if (c.error == 0) return c;
  // Back from the text without its blanks to the text as typed.
  text = text.substr(0, 80);
  // Counts non-blank characters until the failing one. "A + * B" is parsed as "A+*B" with the
  // error at 2, which becomes 4 in the typed text. An error at the end of the formula gives the
  // length of the text.
  std::size_t seen = 0, i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (seen == c.position) break;
    ++seen;
  }
  c.position = i;
  return c;
}

std::string FormulaError(byte code) {
  switch (code) {
    case kErrNoParenAfterFunction: return "parenthèse ( attendue après le nom de la fonction";
    case kErrNoClosingParen: return "parenthèse ) manquante";
    case kErrUnknownName: return "fonction ou nom inconnu";
    case kErrNoOperand: return "nombre, variable ou ( attendu";
    case kErrTrailing: return "opérateur ou fin de formule attendu";
    case kErrEmpty: return "formule vide";
    case kErrLiteralRange: return "nombre trop grand (1E37 au plus)";
    default: return "erreur de syntaxe";
  }
}

bool CheckVariableList(std::string_view list, std::string& vars) {
  std::string kept;
  // A repeated character is kept at its last place only: "ABA" becomes "BA".
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list.find(list[i], i + 1) == std::string_view::npos) kept.push_back(list[i]);
  for (char& c : kept)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The reduced list is handed back even when it is then refused.
  vars = kept;
  if (kept.size() > 4) return false;
  for (char c : kept)
    if (!IsLetter(static_cast<unsigned char>(c)) || c == 'E') return false;
  return true;
}

std::string UsedVariables(const NOEUD& root) {
  std::string out;
  CollectVariables(&root, out);
  return out;
}

// Both operands are evaluated even after a failure, and an absent one counts as 0. The caller must
// look at ctx.error before using the result.
double Evaluate(const NOEUD& n, EvalContext& ctx) {
  switch (n.kind) {
    case NodeKind::Binary: {
      double a = n.left ? Evaluate(*n.left, ctx) : 0.0;
      double b = n.right ? Evaluate(*n.right, ctx) : 0.0;
      switch (n.op) {
        case '+': return guarded::ADD(a, b, ctx);
        case '-': return guarded::SUB(a, b, ctx);
        case '*': return guarded::MUL(a, b, ctx);
        case '/': return guarded::DIV(a, b, ctx);
        case '^': return guarded::POW(a, b, ctx);
        default: return 0.0;
      }
    }
    case NodeKind::Function: return Apply(n.function, n.left ? Evaluate(*n.left, ctx) : 0.0, ctx);
    case NodeKind::Variable: return IsLetter(static_cast<unsigned char>(n.op)) ? ctx.values[n.op] : 0.0;
    case NodeKind::Constant: return n.value;
    case NodeKind::Sign: {
      double a = n.left ? Evaluate(*n.left, ctx) : 0.0;
      return n.op == '-' ? -a : a;
    }
  }
  return 0.0;
}

// Only the variable named by VARS[1] is set to x, and it stays set in ctx; the others use the
// values the caller has put there.
double ValueAt(const FONCTION& f, double x, EvalContext& ctx) {
  if (f.VARS.empty() || !f.RACINE) return 0.0;
  const char v = f.VARS[1];
  if (IsLetter(static_cast<unsigned char>(v))) ctx.values[v] = x;
  return Evaluate(*f.RACINE, ctx);
}

// Reading the code also clears it. Without that, one failed sample would make SampleFunction
// reject all those after it.
integer ERREUREVAL(EvalContext& ctx) {
  integer e = ctx.error;
  ctx.error = 0;
  return e;
}

bool SampleFunction(const FONCTION& f, double xmin, double xmax, EvalContext& ctx,
                    const std::function<void(double x, double y)>& point, const std::function<bool()>& stop) {
  const double step = (xmax - xmin) / kSamples;
  // Only a positive step ends; the callers ask for xmin < xmax.
  if (!(step > 0)) return false;
  // Starting half a step in keeps the samples off both ends: from 0 to 150 they are 0.5, 1.5 up to
  // 149.5, so a function undefined at 0, such as LN, loses no sample there.
  double x = xmin + step / 2;
  // The sum of the steps gives 150 samples; where x is so large against the
  // step that the sum rounds, the count still stops at 150 (and the
  // sampling ends when x no longer moves), so a column never overflows.
  for (int k = 0; k < kSamples; ++k) {
    double y = ValueAt(f, x, ctx);
    // A sample that fails is left out without a message, and the sampling goes on.
    if (ERREUREVAL(ctx) == 0) point(x, y);
    const double next = x + step;
    // Asked after each sample, failed ones included. True tells the caller that the curve was
    // interrupted, false that it ran to its end or had no range to cover.
    if (stop()) return true;
    if (next > xmax || next == x) break;
    x = next;
  }
  return false;
}

}  // namespace kx
