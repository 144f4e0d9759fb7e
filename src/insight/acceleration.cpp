#include "insight/acceleration.h"

#include <quadmath.h>

#include <vector>

namespace qv::insight {

namespace {

bool finite(Real v) { return !isnanq(v) && !isinfq(v); }

}  // namespace

Real wynnEpsilon(const Real* s, int count) {
  if (count % 2 == 0) {
    ++s;
    --count;
  }
  if (count < 1) return nanq("");
  // e[j] holds column k at row j; before[j] column k - 1. Column k has count - k rows.
  // When two entries of a column coincide the column before has converged exactly,
  // and its entry from the newest results is the estimate.
  std::vector<Real> before(count + 1, 0), e(s, s + count);
  Real deepestEven = e[count - 1];
  for (int k = 0; k + 1 < count; ++k) {
    std::vector<Real> next(count - k - 1);
    for (int j = 0; j + 1 < count - k; ++j) {
      const Real diff = e[j + 1] - e[j];
      if (diff == 0) return k % 2 == 0 ? e[count - k - 1] : deepestEven;
      next[j] = before[j + 1] + 1 / diff;
      if (!finite(next[j])) return nanq("");
    }
    before.assign(e.begin(), e.end());
    e.swap(next);
    if (k % 2 == 1) deepestEven = e[count - k - 2];
  }
  return e[0];  // column count - 1, even
}

Real levinType(const Real* s, const Real* w, const Real* t, int count) {
  Real num = 0, den = 0;
  for (int i = 0; i < count; ++i) {
    if (w[i] == 0) return nanq("");
    Real weight = 1;
    for (int j = 0; j < count; ++j)
      if (j != i) weight *= t[i] - t[j];
    if (weight == 0) return nanq("");
    num += s[i] / (w[i] * weight);
    den += 1 / (w[i] * weight);
  }
  const Real limit = num / den;
  return finite(limit) ? limit : nanq("");
}

}  // namespace qv::insight
