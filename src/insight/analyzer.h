#pragma once
// Analyzer: where a running series is heading, how far it can be trusted, and what
// number it is. After each step it keeps the result in a bounded window of the latest
// consecutive results and adds that step's worst-case rounding to a running bound. On
// request it accelerates the window (Wynn's epsilon, Levin's u transform, Richardson
// extrapolation) in __float128, judges the digits the estimate can be trusted to from
// the agreement of independent estimates and from their stability over the last
// steps, and matches the estimate against a table of constants in the forms a*c + b.
// The results carry 28 digits and the run's rounding, so the rounding bound caps the
// trusted digits whatever the accelerators agree on.

#include <cstdint>
#include <optional>
#include <string>

#include "numeric/decimal.h"

namespace qv::insight {

__extension__ using Real = __float128;  // 113-bit mantissa, about 34 significant digits

struct Bracket {
  std::string low, high;  // the two results' decimal texts, "." point; low <= high
};

struct Report {
  bool hasEstimate = false;  // false: no digit of any estimate can be trusted
  std::string estimate;      // decimal text, the trusted digits plus two more
  std::string method;        // "Wynn epsilon", "Levin u", "Richardson", "last result"
  // Significant digits the estimate can be trusted to: its relative error is below
  // 10^-trustedDigits. 0 = nothing trusted.
  int trustedDigits = 0;
  std::optional<Bracket> bracket;  // alternating series with shrinking terms
  std::string recognition;         // "= zeta(2) - 1 (24 digits)" or "not recognised"
  std::string accuracyText;        // "about 24 digits" / "no digits can be trusted yet"
};

class Analyzer {
 public:
  static constexpr int kWindow = 1024;  // results kept

  void reset();
  // After each step: the run's step count, its result (before the result multiplier
  // and the square root) and its term. O(1). A step count that does not follow the
  // previous one starts over.
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term);
  // The same, with the step's denominator: a denominator that is not a whole number
  // below 10^15 came from a double and carries only its 15 digits, which the
  // rounding bound then takes into account. Prefer this one where den is at hand.
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term,
               const qv::Decimal& den);
  // The acceleration, accuracy and recognition on the kept window; a few ms at most.
  Report report() const;

  int64_t steps() const { return lastStep_; }

 private:
  void add(int64_t step, const qv::Decimal& result, const qv::Decimal& term, bool termExact);

  Real results_[kWindow] = {};
  Real differences_[kWindow] = {};  // result minus the result before (NaN for the first)
  Real increments_[kWindow] = {};   // size of the step's change before rounding
  int64_t steps_[kWindow] = {};
  int count_ = 0;  // entries held, at most kWindow
  int next_ = 0;   // ring position of the next entry

  int64_t lastStep_ = 0;
  Real lastResult_ = 0;
  Real roundingBound_ = 0;  // worst-case distance of the result from the exact sum
  qv::Decimal last_, beforeLast_;
};

// v with the given number of significant digits, "." point; exponent form
// ("1.5e-30") outside 1e-6 .. 1e30.
std::string toText(Real v, int significantDigits);
// The decimal's value as a Real (rounded to 113 bits).
Real toReal(const qv::Decimal& d);

}  // namespace qv::insight
