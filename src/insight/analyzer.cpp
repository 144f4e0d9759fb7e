#include "insight/analyzer.h"

namespace qv::insight {

void Analyzer::reset() { *this = Analyzer(); }

void Analyzer::addStep(int64_t step, const qv::Decimal& result, const qv::Decimal& term) {
  results_[next_] = toReal(result);
  terms_[next_] = toReal(term);
  steps_[next_] = step;
  next_ = (next_ + 1) % kWindow;
  if (count_ < kWindow) ++count_;
}

Report Analyzer::report() const {
  Report r;
  r.recognition = "not recognised";
  r.accuracyText = "no digits can be trusted yet";
  return r;
}

Real toReal(const qv::Decimal& d) {
  Real m = Real(d.mantissa());
  for (int i = 0; i < d.scale(); ++i) m /= 10;
  return d.negative() ? -m : m;
}

std::string toText(Real, int) { return "0"; }

}  // namespace qv::insight
