#pragma once
// Analyzer: where a running series is heading, how far it can be trusted, and what
// number it is. It keeps a bounded window of the latest consecutive results, and on
// request accelerates them (Wynn's epsilon, Levin's u transform, Richardson
// extrapolation) in __float128, judges the digits the estimate can be trusted to from
// the agreement of independent estimates and their stability over recent steps, and
// matches the estimate against a table of constants in the forms a*c + b.
// The inputs carry at most 28 significant digits plus the run's rounding, so no
// estimate is ever trusted beyond what they support.

#include <cstdint>
#include <optional>
#include <string>

#include "numeric/decimal.h"

namespace qv::insight {

__extension__ using Real = __float128;  // 113-bit mantissa, about 34 significant digits

struct Bracket {
  std::string low, high;  // decimal texts, "." point; low <= high
};

struct Report {
  bool hasEstimate = false;
  std::string estimate;  // decimal text; the trusted digits plus a couple more
  std::string method;    // "Wynn epsilon", "Levin u", "Richardson", "last result"
  int trustedDigits = 0;  // significant digits the estimate can be trusted to; 0 = none
  std::optional<Bracket> bracket;  // alternating series with shrinking terms
  std::string recognition;         // "= zeta(2) - 1 (24 digits)" or "not recognised"
  std::string accuracyText;        // "about 24 digits" / "no digits can be trusted yet"
};

class Analyzer {
 public:
  static constexpr int kWindow = 256;  // results kept

  void reset();
  // After each step: the run's step count, its result and its term. O(1).
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term);
  // The acceleration, accuracy and recognition on the kept window; a few ms at most.
  Report report() const;

 private:
  Real results_[kWindow] = {};
  Real terms_[kWindow] = {};
  int64_t steps_[kWindow] = {};
  int count_ = 0;  // entries held, at most kWindow
  int next_ = 0;   // ring position of the next entry
};

// v written with the given number of significant digits, "." point, exponent form
// ("1.5e-30") only outside 1e-6 .. 1e30.
std::string toText(Real v, int significantDigits);
// The decimal's exact value as a Real (rounded to 113 bits).
Real toReal(const qv::Decimal& d);

}  // namespace qv::insight
