#include "insight/recognition.h"

#include <quadmath.h>

#include <cmath>
#include <numeric>

namespace qv::insight {

namespace {

struct Constant {
  const char* name;
  const char* digits;
  Real value() const { return parseReal(digits); }
  // The constant as a rational multiple of a power of pi, where it is one: value =
  // piNumerator / piDenominator * pi^piPower. piPower 0: none.
  int piPower = 0;
  long piNumerator = 1, piDenominator = 1;
};

// 36 digits each, from PARI/GP at \p 45.
const Constant kConstants[] = {
    {"zeta(2)", "1.64493406684822643647241516664602519", 2, 1, 6},
    {"zeta(3)", "1.20205690315959428539973816151144999"},
    {"zeta(4)", "1.08232323371113819151600369654116790", 4, 1, 90},
    {"zeta(5)", "1.03692775514336992633136548645703417"},
    {"zeta(6)", "1.01734306198444913971451792979092053", 6, 1, 945},
    {"pi", "3.14159265358979323846264338327950288"},
    {"pi^2", "9.86960440108935861883449099987615114"},
    {"ln 2", "0.693147180559945309417232121458176568"},
    {"e", "2.71828182845904523536028747135266250"},
    {"1/e", "0.367879441171442321595523770161460867"},
    {"the reciprocal Fibonacci constant", "3.35988566624317755317201130291892718"},
    {"P(2)", "0.452247420041065498506543364832247934"},
    {"Catalan's constant", "0.915965594177219015054603514932384111"},
    {"Euler's gamma", "0.577215664901532860606512090082402431"},
    {"sqrt(2)", "1.41421356237309504880168872420969808"},
    {"sqrt(3)", "1.73205080756887729352744634150587237"},
    {"the golden ratio", "1.61803398874989484820458683436563812"},
    {"ln 3", "1.09861228866810969139524523692252570"},
};

constexpr int kMaxNumerator = 12;    // |a| and |b| numerators
constexpr int kMaxDenominator = 12;  // a's and b's denominators

struct Rational {
  int p = 0, q = 1;
  Real value() const { return Real(p) / q; }
};

std::string rationalText(int p, int q) {
  return q == 1 ? std::to_string(p) : std::to_string(p) + "/" + std::to_string(q);
}

// The factor before a constant's name: none for 1, a bare sign for -1.
std::string factorText(Rational a) {
  if (a.p == 1 && a.q == 1) return {};
  if (a.p == -1 && a.q == 1) return "-";
  return rationalText(a.p, a.q) + "*";
}

std::string formText(const Constant* c, Rational a, Rational b) {
  std::string text;
  if (c) {
    // Built rather than assigned: GCC 12 warns falsely (-Wrestrict) on assigning a
    // literal to this string in a Release build.
    text = factorText(a);
    const std::string name = c->name;
    const bool wrap = text.size() > 1 && name.find('/') != std::string::npos;
    text += wrap ? "(" + name + ")" : name;
    if (b.p != 0) text += (b.p < 0 ? " - " : " + ") + rationalText(std::abs(b.p), b.q);
  } else {
    text = rationalText(b.p, b.q);
  }
  return text;
}

// a*c + b in powers of pi where c is a rational multiple of one and not named as a
// power of pi already ("1/2*zeta(2)" is "pi^2/12"); empty otherwise.
std::string piFormText(const Constant* c, Rational a, Rational b) {
  if (!c || c->piPower == 0) return {};
  long p = long(a.p) * c->piNumerator, q = long(a.q) * c->piDenominator;
  const long g = std::gcd(p < 0 ? -p : p, q);
  p /= g;
  q /= g;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal put before
  // a temporary string in a Release build.
  std::string text;
  if (p == -1) text.append("-");
  if (p != 1 && p != -1) text.append(std::to_string(p)).append("*");
  text.append("pi^").append(std::to_string(c->piPower));
  if (q != 1) text.append("/").append(std::to_string(q));
  if (b.p != 0) text.append(b.p < 0 ? " - " : " + ").append(rationalText(std::abs(b.p), b.q));
  return text;
}

int complexity(Rational a, Rational b) { return std::abs(a.p) + a.q + std::abs(b.p) + b.q; }

// Significant digits that x and y share, at most cap.
int sharedDigits(Real x, Real y, int cap) {
  const Real diff = fabsq(x - y);
  if (diff == 0) return cap;
  const Real digits = -log10q(diff / fabsq(x));
  return digits >= cap ? cap : digits < 0 ? 0 : int(digits);
}

}  // namespace

std::optional<Recognised> recognise(Real x, int trustedDigits) {
  if (trustedDigits < kMinRecognisedDigits || x == 0) return std::nullopt;
  const Real tolerance = fabsq(x) * powq(10, -trustedDigits);
  const double xd = double(x);
  // Candidates are picked in double and confirmed in Real; the double margin covers
  // its own rounding of a*c + b.
  std::optional<Recognised> best;
  int bestComplexity = 1 << 30;
  auto consider = [&](const Constant* c, Rational a, Rational b) {
    const Real value = (c ? a.value() * c->value() : 0) + b.value();
    if (fabsq(value - x) > tolerance) return;
    const int cost = complexity(a, b) + (c ? 0 : -100);  // plain fractions first
    if (cost >= bestComplexity) return;
    bestComplexity = cost;
    best = Recognised{formText(c, a, b), sharedDigits(x, value, trustedDigits), value,
                      piFormText(c, a, b)};
  };
  for (int s = 1; s <= kMaxDenominator; ++s) {
    const double r = std::nearbyint(xd * s);
    if (std::fabs(r) <= kMaxNumerator * s && std::gcd(int(r), s) == 1)
      consider(nullptr, {}, {int(r), s});
  }
  for (const Constant& c : kConstants) {
    const double cd = double(c.value());
    for (int q = 1; q <= kMaxDenominator; ++q) {
      for (int p = -kMaxNumerator; p <= kMaxNumerator; ++p) {
        if (p == 0 || std::gcd(p, q) != 1) continue;
        const double rest = xd - double(p) / q * cd;
        for (int s = 1; s <= kMaxDenominator; ++s) {
          const double r = std::nearbyint(rest * s);
          if (std::fabs(r) > kMaxNumerator * s) continue;
          if (r != 0 ? std::gcd(int(r), s) != 1 : s != 1) continue;
          const double off = std::fabs(rest - r / s);
          if (off > double(tolerance) + 1e-13 * (std::fabs(xd) + std::fabs(cd * p / q))) continue;
          consider(&c, {p, q}, {int(r), s});
        }
      }
    }
  }
  if (best && best->digits < kMinRecognisedDigits) return std::nullopt;
  return best;
}

}  // namespace qv::insight
