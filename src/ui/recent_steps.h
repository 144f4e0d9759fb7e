#pragma once
// What the Insight window keeps of a run for the limit estimate: the latest steps in
// full (as many as the analyzer's window holds), and a tally of the rounding that
// every step since the window started watching can have made. A step costs a copy
// of 48 bytes into a ring and two counter increments; the analyzer itself, whose
// 113-bit arithmetic costs about as much as a step, runs only when the window is
// redrawn, on the steps held here, and the tally supplies the rounding of all the
// steps before them.
//
// The tally holds for the patterns that add or subtract a term: each step rounds its
// result and its term by at most half the resolution of a 28-digit decimal at their
// size (10^-scale for the largest scale that keeps the mantissa within 96 bits), and
// a denominator that is not a whole number below 10^15 came from a double and adds
// its 15 digits' error to the term. The errors of the steps add up.

#include <array>
#include <cmath>
#include <cstdint>

#include "insight/analyzer.h"
#include "numeric/decimal.h"

namespace qv {

// A decimal in 16 bytes.
struct PackedDecimal {
  PackedDecimal() = default;
  explicit PackedDecimal(const Decimal& d)
      : low(uint64_t(d.mantissa())), high(uint32_t(d.mantissa() >> 64)), scale(uint8_t(d.scale())),
        negative(d.negative()) {}
  Decimal unpacked() const { return Decimal::fromPartsUnchecked((uint128(high) << 64) | low, scale, negative); }

  uint64_t low = 0;
  uint32_t high = 0;
  uint8_t scale = 0;
  bool negative = false;
};

class RecentSteps {
 public:
  static constexpr int kCapacity = insight::Analyzer::kWindow;
  // Relative error of a denominator taken from a double, as the analyzer counts it.
  static constexpr double kDoubleDenominatorError = 1e-14;

  void clear() { *this = RecentSteps(); }

  // Steps in increasing order; a gap starts the held steps afresh (the tally goes on).
  void add(int64_t step, const Decimal& result, const Decimal& term, const Decimal& den) {
    if (step != lastStep_ + 1) held_ = 0;
    lastStep_ = step;
    Entry& e = ring_[next_];
    e.result = PackedDecimal(result);
    e.term = PackedDecimal(term);
    e.den = PackedDecimal(den);
    next_ = (next_ + 1) % kCapacity;
    if (held_ < kCapacity) ++held_;
    ++resolutions_[resolutionScale(result)];
    ++resolutions_[resolutionScale(term)];
    if (den.scale() != 0 || den.mantissa() >= kExactDenominatorLimit) inexactTerms_ += std::abs(term.toDouble());
  }

  int held() const { return held_; }
  // The largest scale at most 28 at which d's value keeps a 96-bit mantissa.
  static int resolutionScale(const Decimal& d) {
    for (int extra = Decimal::kMaxScale - d.scale(); extra > 0; --extra)
      if (d.mantissa() <= kFitsTimesPowerOfTen[size_t(extra)]) return d.scale() + extra;
    return d.scale();
  }
  // Gives the analyzer the held steps, oldest first, after resetting it.
  void feed(insight::Analyzer& analyzer) const;
  // The most the rounding of every step added since clear() can have moved the result.
  double roundingBound() const;

 private:
  static constexpr uint64_t kExactDenominatorLimit = 1000000000000000;  // 10^15
  // Index i: the largest mantissa that, times 10^i, still fits in 96 bits.
  static constexpr std::array<uint128, Decimal::kMaxScale + 1> kFitsTimesPowerOfTen = [] {
    std::array<uint128, Decimal::kMaxScale + 1> t{};
    uint128 p = 1;
    for (int i = 0; i <= Decimal::kMaxScale; ++i, p *= 10) t[size_t(i)] = Decimal::kMaxMantissa / p;
    return t;
  }();
  struct Entry {
    PackedDecimal result, term, den;
  };

  std::array<Entry, kCapacity> ring_{};
  int next_ = 0;
  int held_ = 0;
  int64_t lastStep_ = -1;
  std::array<int64_t, Decimal::kMaxScale + 1> resolutions_{};  // steps' values by resolutionScale
  double inexactTerms_ = 0;  // sum of |term| over the steps with a denominator from a double
};

}  // namespace qv
