#pragma once
// The arithmetic of the default series' step with nothing shown, the yardstick of
// what a run costs beyond its numbers (run_bench, cli_bench).

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "engine/series.h"
#include "numeric/variant.h"

namespace qv::bench {

// The arithmetic of one default step with nothing shown: power in double, converted
// to decimal, the term, the multipliers, the sum, the two thresholds, the negated
// total and the convergence test.
inline double nanosecondsPerBareStep(long steps) {
  using namespace qv;
  const Variant dPower = toDouble(Variant::text("2"));  // read once, as a run reads it
  const Decimal multP = Decimal::fromInt(1), multE = Decimal::fromInt(1);
  const Decimal numerator = Decimal::fromDouble(1.0);  // converted once per value
  Decimal onumber = Decimal::fromInt(1), rnumber;
  double lastnumber = 0;
  int32_t dn = 2;
  long guard = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < steps; ++i) {
    const Decimal den = Decimal::fromDouble(power(Variant::int32(dn), dPower));
    const Decimal rec = numerator / den * multP;
    onumber = onumber + rec;
    if (Decimal::compare(rec, zeroThreshold()) < 0) break;
    rnumber = rnumber - rec;
    const Decimal shown = onumber * multE;
    if (Decimal::compare(den, infinityThreshold()) > 0) break;
    guard += shown.scale();
    const double current = onumber.toDouble();
    if (onumber.equalsDouble(lastnumber, current)) break;
    lastnumber = current;
    ++dn;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (guard == 42) std::puts("");
  return seconds * 1e9 / double(steps);
}

}  // namespace qv::bench
