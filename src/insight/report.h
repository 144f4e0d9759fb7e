#pragma once
// What the analysis of a running series found, as numbers, and the texts the Insight
// window shows for them. Every conversion between a number and its text here is the
// program's own and ignores the C locale: "." is always the point.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::insight {

__extension__ using Real = __float128;  // 113-bit mantissa, about 34 significant digits

// Where the series is heading.
enum class Verdict {
  Pending,           // nothing to say yet: too few steps, or no estimate agrees
  Converges,         // an estimate with trusted digits
  TermsDoNotShrink,  // the changes keep their size: no limit
  Oscillates,        // the changes alternate and do not shrink: no limit
  GrowsLikeLog,      // positive changes like 1/n: the result grows like ln n
  GrowsLikePower,    // positive changes like n^-p, p < 1: the result grows like n^(1-p)
};

// How the result approaches its limit.
enum class Convergence {
  Unknown,
  Settled,      // the result no longer changes beyond the inputs' rounding
  Geometric,    // the error shrinks by `rate` a step
  Algebraic,    // the error is about C n^-rate
  Alternating,  // the changes alternate in sign and shrink
};

enum class Method {
  None,
  LastResult,
  WynnEpsilon,
  LevinU,
  Richardson,
  EulerMaclaurin,
  PrimeTail,  // the newest result plus the proven bounds of a sum over the primes' tail
};

struct Bracket {
  Real low = 0, high = 0;  // low <= limit <= high, the inputs' rounding included
};

struct Recognised {
  std::string form;  // "zeta(2) - 1", "3/4*pi^2 + 1/2", "1/2"
  int digits = 0;    // significant digits the form and the estimate share
  Real value = 0;    // the form's value
  // The same form in powers of pi where it has one ("pi^2/6" for zeta(2)); else empty.
  std::string piForm;
};

struct Report {
  Verdict verdict = Verdict::Pending;
  bool hasEstimate = false;  // false: no digit of any estimate can be trusted
  Real estimate = 0;
  // Significant digits the estimate can be trusted to: its relative error is below
  // 10^-trustedDigits. 0 = nothing trusted.
  int trustedDigits = 0;
  Method method = Method::None;
  std::optional<Bracket> bracket;  // alternating series with shrinking changes
  Convergence convergence = Convergence::Unknown;
  // Geometric: the ratio of successive errors; Algebraic: the power p of n^-p;
  // GrowsLikePower: the power 1 - p the result grows with.
  double rate = 0;
  // Steps the raw result alone would need for the digits the estimate has, as their
  // decimal logarithm (a count beyond any double is still a number here); 0: unknown.
  double rawStepsLog10 = 0;
  std::optional<Recognised> recognised;
  // The first step the analysis saw. Later than 1 when it started in the middle of a
  // run; the rounding of the steps it missed then caps the trusted digits, and
  // cappedForUnseenSteps says that the cap took digits away.
  int64_t firstStep = 0;
  bool cappedForUnseenSteps = false;
  // The estimate, its bracket, digits and recognition describe the result as the main
  // window shows it: the sum times the result multiplier, and its square root where
  // the box is checked (Analyzer::setShownResult). sumEstimate is the estimate of the
  // sum itself, before them; shownTransformed says that the two differ.
  Real sumEstimate = 0;
  bool shownTransformed = false;
};

// v with the given number of significant digits, "." point; exponent form
// ("1.5e-30") outside 1e-6 .. 1e30. Rounded to nearest, or towards -inf (direction
// < 0) or +inf (direction > 0).
std::string toText(Real v, int significantDigits, int direction = 0);
// A decimal text ("-1.25", "3e-5") as a Real; NaN when it is none.
Real parseReal(const std::string& text);

// The texts of a report as the window shows them.
std::string estimateText(const Report& r);     // the trusted digits and two more, or "none"
std::string accuracyText(const Report& r);     // "about 24 digits", "no digits can be ..."
std::string verdictText(const Report& r);      // "converges", "no limit: oscillates", ...
std::string convergenceText(const Report& r);  // "error about C n^-p, p = 2.00", ...
std::string recognitionText(const Report& r);  // "= zeta(2) - 1 (24 digits)", "not recognised"
std::string bracketText(const Report& r);      // "between 0.69 and 0.70", "none"
std::string methodText(Method m);              // "Levin u", ...
// A count of steps given its decimal logarithm: "120", "about"-free "6.1e18".
std::string stepsText(double log10Steps);

}  // namespace qv::insight
