#include "engine/run_terms.h"

#include <cmath>

#include "engine/series.h"
#include "engine/series_kind.h"
#include "numeric/variant.h"

namespace qv {

RunTerms runTermsOf(const SeriesEngine& engine, int64_t step) {
  const RunState& s = engine.state();
  const WindowControls& c = engine.controls();
  RunTerms t;
  std::optional<double> power;
  try {
    power = toDouble(s.dPower);
  } catch (const RunError&) {
  }
  if (power && seriesKindOf(c) == SeriesKind::Natural) {
    // The step has advanced dn past its base: the first base was dn - step * interval.
    const double interval = s.intv;
    t.natural = RunTerms::Natural{double(s.dn) - double(step) * interval, interval,
                                  s.num > 0 ? *power : -*power};
  }
  if (power && isSpecialSeries(seriesKindOf(c))) {
    // Factorials start from 1 and step by the interval; the Fibonacci numbers by one.
    const bool factorial = seriesKindOf(c) == SeriesKind::Factorial;
    const double interval = factorial ? double(s.intv) : 1;
    t.special = RunTerms::Special{factorial, factorial ? double(s.dn) - double(step) * interval : 1,
                                  interval, *power};
  }
  // A run of primes starts from 2 and takes the next prime each step (B7, S1).
  if (power && seriesKindOf(c) == SeriesKind::Prime) t.primePower = s.num > 0 ? *power : -*power;
  bool unitTermMultiplier = false;
  try {
    unitTermMultiplier = compare(s.MultP, Variant::int16(1)) == 0;
  } catch (const RunError&) {
  }
  if (s.num > 0 && unitTermMultiplier) t.numerator = Decimal::fromDouble(s.num);
  if (power && *power >= 0 && *power <= 64 && *power == std::floor(*power))
    t.wholePower = int(*power);
  try {
    t.resultMultiplier = toDecimal(s.MultE);
  } catch (const RunError&) {
  }
  t.squareRoot = c.ckSqrt.Value() == 1;
  return t;
}

}  // namespace qv
