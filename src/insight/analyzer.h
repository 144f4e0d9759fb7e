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
  static constexpr int kWindow = 1024;  // latest results kept
  static constexpr int kAnchors = 256;  // earlier results kept, spaced by a ratio

  void reset();
  // After each step: the run's step count, its result (before the result multiplier
  // and the square root), its term and its denominator. O(1). A step count that does
  // not follow the previous one starts over. A denominator that is not a whole number
  // below 10^15 came from a double and carries only its 15 digits; the rounding bound
  // takes that into account.
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term,
               const qv::Decimal& den);
  // The same for a caller that already knows whether the denominator was exact.
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term, bool denominatorExact) {
    add(step, result, term, denominatorExact);
  }
  // The same without the denominator, which is then taken to carry 15 digits only.
  void addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term);
  // The acceleration, accuracy and recognition on the kept window; a few ms at most.
  Report report() const;

  int64_t steps() const { return lastStep_; }

 private:
  void add(int64_t step, const qv::Decimal& result, const qv::Decimal& term, bool termExact);
  void addAnchor(int64_t step, const qv::Decimal& result);

  // The window as the run made it; report() converts it.
  qv::Decimal results_[kWindow];
  qv::Decimal terms_[kWindow];
  bool additive_[kWindow] = {};  // the step added or subtracted its term (else multiplied)
  int count_ = 0;  // entries held, at most kWindow
  int next_ = 0;   // ring position of the next entry

  // Results at steps spaced by a growing ratio, so that extrapolation in powers of
  // 1/n still has nodes far apart after millions of steps. Halved when full.
  qv::Decimal anchorResults_[kAnchors];
  Real anchorDifferences_[kAnchors] = {};  // the result minus the one before it
  int64_t anchorSteps_[kAnchors] = {};
  int anchorCount_ = 0;
  int64_t nextAnchor_ = 0;
  double anchorGrowth_ = kFirstAnchorGrowth;
  static constexpr double kFirstAnchorGrowth = 1.03;

  int64_t lastStep_ = 0;
  double lastResult_ = 0;
  double roundingBound_ = 0;  // worst-case distance of the result from the exact value
};

// v with the given number of significant digits, "." point; exponent form
// ("1.5e-30") outside 1e-6 .. 1e30.
std::string toText(Real v, int significantDigits);
// The decimal's value as a Real (rounded to 113 bits).
Real toReal(const qv::Decimal& d);

}  // namespace qv::insight
