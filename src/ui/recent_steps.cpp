/*
 * Replays the held steps into an analyzer and sums the tallies into one rounding bound.
 */
#include "ui/recent_steps.h"

#include <cmath>

namespace qv {

void RecentSteps::feed(insight::Analyzer& analyzer) const {
  analyzer.reset();
  const int64_t firstStep = lastStep_ - held_ + 1;
  // Adding kCapacity keeps the dividend from going negative once next_ has wrapped below held_.
  const int first = (next_ - held_ + kCapacity) % kCapacity;
  for (int i = 0; i < held_; ++i) {
    const Entry& e = ring_[(first + i) % kCapacity];
    analyzer.addStep(firstStep + i, e.result.unpacked(), e.term.unpacked(), e.den.unpacked());
  }
}

double RecentSteps::roundingBound() const {
  double bound = inexactTerms_ * kDoubleDenominatorError;
  // Four values tallied at scale 2 add 4 * 0.5 * 0.01 = 0.02.
  for (int k = 0; k <= Decimal::kMaxScale; ++k)
    bound += double(resolutions_[size_t(k)]) * 0.5 * std::pow(10.0, -k);
  return bound;
}

}  // namespace qv
