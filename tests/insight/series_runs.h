#pragma once
// Results of series runs made with the program's own 28-digit arithmetic, step by step
// the way a run makes them: the denominator base ^ exponent taken in double and
// converted to decimal, the term 1 / den in decimal, the pattern's addition,
// subtraction or multiplication in decimal.

#include <cstdint>
#include <functional>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/variant.h"

namespace qv::insight::test {

enum class Base { Natural, Factorial, Fibonacci, Prime, Powers };
enum class Combine { Add, AlternateAddFirst, Multiply };

struct SeriesRecipe {
  Base base = Base::Natural;
  int firstBase = 1;    // natural numbers: the first n
  double exponent = 1;  // Powers: the base, raised to the step count
  Decimal start;        // the result before the first step (0, or 1 with a leading 1)
  Combine combine = Combine::Add;
};

struct StepValues {
  Decimal result, term, den;
};

// Calls visit(step, values) after each of the first `steps` steps.
inline void runSeries(const SeriesRecipe& recipe, int64_t steps,
                      const std::function<void(int64_t, const StepValues&)>& visit) {
  Decimal result = recipe.start;
  Decimal factorial = Decimal::fromInt(1), fibBefore = Decimal::fromInt(0),
          fibLatest = Decimal::fromInt(1);
  int natural = recipe.firstBase;
  int64_t candidate = 2;
  auto isPrime = [](int64_t v) {
    for (int64_t d = 2; d * d <= v; ++d)
      if (v % d == 0) return false;
    return v >= 2;
  };
  for (int64_t step = 1; step <= steps; ++step) {
    Variant base;
    switch (recipe.base) {
      case Base::Natural:
        base = Variant::int32(natural++);
        break;
      case Base::Factorial:
        factorial = factorial * Decimal::fromInt(int32_t(step));
        base = factorial;
        break;
      case Base::Fibonacci: {
        const Decimal next = fibBefore + fibLatest;
        fibBefore = fibLatest;
        fibLatest = next;
        base = next;
        break;
      }
      case Base::Prime:
        while (!isPrime(candidate)) ++candidate;
        base = double(candidate++);
        break;
      case Base::Powers:
        base = recipe.exponent;
        break;
    }
    const double exponent = recipe.base == Base::Powers ? double(step) : recipe.exponent;
    const Decimal den = Decimal::fromDouble(power(base, exponent));
    const Decimal term = Decimal::fromInt(1) / den;
    const bool subtract = recipe.combine == Combine::AlternateAddFirst && step % 2 == 0;
    if (recipe.combine == Combine::Multiply)
      result = result * term;
    else
      result = subtract ? result - term : result + term;
    visit(step, {result, term, den});
  }
}

}  // namespace qv::insight::test
