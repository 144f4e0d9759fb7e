#pragma once
// What a run's terms are, as far as its inputs tell: the analysis of a watched run
// learns it from here, so that the Insight window and the command line hand the
// analysis the same.

#include <cstdint>
#include <optional>

#include "numeric/decimal.h"

namespace qv {

class SeriesEngine;

struct RunTerms {
  // Natural-number bases: step k raises first + (k - 1) * interval to the exponent;
  // power is that of 1 / base (the exponent, or minus it where the term is the
  // denominator itself). Unset for the other sources or an exponent that is no number.
  struct Natural {
    double first = 1, interval = 1, power = 1;
  };
  std::optional<Natural> natural;
  // Factorials or Fibonacci numbers: step k raises the factorial of first + (k - 1) *
  // interval, or the Fibonacci number F(k + 1) of 1, 2, 3, 5, ..., to the exponent.
  // Unset for the other sources or an exponent that is no number.
  struct Special {
    bool factorial = true;
    double first = 1, interval = 1, power = 1;
  };
  std::optional<Special> special;
  // Prime bases: step k raises the k-th prime (2, 3, 5, ...) to the exponent; the power
  // of 1 / base as for natural bases. Unset for the other sources or an exponent that
  // is no number.
  std::optional<double> primePower;
  // The term is this numerator divided by the denominator, as the division rounds it
  // (no term multiplier changes it); unset otherwise.
  std::optional<Decimal> numerator;
  // The denominator is a whole base raised to this whole power (0 or more); -1: a power
  // that is no whole number, or none known.
  int wholePower = -1;
  // What the main window shows of the result: times the result multiplier, and its
  // square root when the box is checked. Unset when the multiplier is no number.
  std::optional<Decimal> resultMultiplier;
  bool squareRoot = false;
};

// The terms of the engine's run, `step` the step count after the step just made.
RunTerms runTermsOf(const SeriesEngine& engine, int64_t step);

}  // namespace qv
