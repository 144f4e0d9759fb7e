#pragma once
// A series made step by step with the program's own arithmetic, the way a run makes
// it: the base (a natural number, a factorial, a Fibonacci number or a prime) raised
// to the exponent in double and converted to decimal, the term numerator / den (the
// denominator itself when the numerator is not positive), the pattern's addition,
// subtraction or multiplication in decimal, and the run's three stops (a term below
// the zero threshold, a denominator above the infinity threshold, a result equal to
// the previous one). The one runner of such series: the audit's table and the
// Insight tests both run it (the tests' short recipes in tests/insight/series_runs.h).

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "numeric/decimal.h"
#include "numeric/variant.h"

namespace qv::insight::table {

// Powers: the exponent's value as the base, raised to the step count (a geometric
// series), which no run of the program makes.
enum class Base { Natural, Factorial, Fibonacci, Prime, Powers };

struct Recipe {
  Base base = Base::Natural;
  int first = 1;         // the natural base's first value
  int interval = 1;      // its step (factorials: the step of n in n!)
  const char* exponent;  // as typed; "p/q" is the quotient the run takes
  double numerator = 1;
  int pattern = 3;  // 0 "1 + x + x", 1 "1 - x + x", 2 "1 + x - x", 3 "+ x + x",
                    // 4 "- x + x", 5 "+ x - x", 6 "1 * x * x"
};

// What the analysis must say in the end.
enum class Expect {
  Limit,             // limit holds the exact series' limit
  Zero,              // the limit 0: no significant digit to trust
  TermsDoNotShrink,  // no limit, and these words for it
  Oscillates,
  GrowsLikeLog,
  GrowsLikePower,
  NoLimit,  // no limit; any of the words
};

struct Entry {
  const char* name;
  Recipe recipe;
  int64_t steps;    // how far the audit runs it
  int64_t reduced;  // 0, or how far the quick test runs it
  Expect expect;
  const char* limit;  // Expect::Limit: the limit in decimal
  int limitDigits;    // significant digits the limit is right to
};

// The exponent as the run takes it: the text read as a number, or the quotient.
inline double exponentOf(const Recipe& recipe) {
  const std::string text = recipe.exponent;
  if (const size_t slash = text.find('/'); slash != std::string::npos)
    return (Decimal::fromText(text.substr(0, slash)) / Decimal::fromText(text.substr(slash + 1)))
        .toDouble();
  return Decimal::fromText(text).toDouble();
}

struct StepValues {
  Decimal result, term, den;
};

// Whether a series ends where a run of the program would: at its three stops and at
// a step that fails (an overflow); or makes every step asked for, a failure thrown.
enum class Stops { AsTheRun, Never };

// Calls visit(step, values) after each step, up to `steps` or the run's own stop;
// returns the steps made.
inline int64_t runSeries(const Recipe& recipe, int64_t steps,
                         const std::function<void(int64_t, const StepValues&)>& visit,
                         Stops stops = Stops::AsTheRun) {
  static const Decimal kZeroThreshold = Decimal::fromDouble(1.08888694504184E-27);
  static const Decimal kInfinityThreshold = Decimal::fromDouble(1.08888694504184E+27);
  const std::string exponentText = recipe.exponent;
  Variant exponent;
  if (const size_t slash = exponentText.find('/'); slash != std::string::npos) {
    exponent = Decimal::fromText(exponentText.substr(0, slash)) /
               Decimal::fromText(exponentText.substr(slash + 1));
  } else {
    exponent = Variant::text(exponentText);
  }
  const int p = recipe.pattern;
  Decimal result = Decimal::fromInt(p == 3 || p == 4 || p == 5 ? 0 : 1);
  bool plus = p == 2 || p == 5;  // the next alternating step adds
  const Decimal numerator = Decimal::fromDouble(recipe.numerator);
  Decimal factorial, fibBefore = Decimal::fromInt(0), fibLatest = Decimal::fromInt(1);
  int64_t natural = recipe.base == Base::Natural ? recipe.first : 1;
  int64_t candidate = 2;
  auto isPrime = [](int64_t v) {
    for (int64_t d = 2; d * d <= v; ++d)
      if (v % d == 0) return false;
    return v >= 2;
  };
  double last = 0;
  for (int64_t step = 1; step <= steps; ++step) try {
      Variant base;
      switch (recipe.base) {
        case Base::Natural:
          base = Variant::int32(int32_t(natural));
          break;
        case Base::Factorial:
          factorial = Decimal::fromInt(1);
          for (int64_t f = 2; f <= natural; ++f)
            factorial = factorial * Decimal::fromInt(int32_t(f));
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
          base = exponent;
          break;
      }
      natural += recipe.interval;
      const Decimal den = Decimal::fromDouble(
          recipe.base == Base::Powers ? power(base, double(step)) : power(base, exponent));
      const Decimal term = recipe.numerator > 0 ? numerator / den : den;
      switch (p) {
        case 0:
        case 3:
          result = result + term;
          break;
        case 6:
          result = result * term;
          break;
        default:
          result = plus ? result + term : result - term;
          plus = !plus;
          break;
      }
      visit(step, {result, term, den});
      if (stops == Stops::Never) continue;
      if (Decimal::compare(term, kZeroThreshold) < 0) return step;
      if (Decimal::compare(den, kInfinityThreshold) > 0) return step;
      const double current = result.toDouble();
      if (result.equalsDouble(last, current)) return step;
      last = current;
    } catch (const std::exception&) {
      if (stops == Stops::Never) throw;
      return step - 1;  // the run fails at this step (an overflow)
    }
  return steps;
}

}  // namespace qv::insight::table
