#pragma once
// The Insight tests' short recipes of series runs: a base, the exponent as a number,
// the result's start and how terms combine. They run on the one runner of such
// series (bench/insight_table/series_run.h) for exactly the steps asked for, past
// where a run of the program would have stopped.

#include <charconv>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "insight_table/series_run.h"
#include "numeric/decimal.h"

namespace qv::insight::test {

using table::Base;
enum class Combine { Add, AlternateAddFirst, Multiply };

struct SeriesRecipe {
  Base base = Base::Natural;
  int firstBase = 1;    // natural numbers: the first n
  double exponent = 1;  // Powers: the base, raised to the step count
  Decimal start;        // the result before the first step (0, or 1 with a leading 1)
  Combine combine = Combine::Add;
};

using table::StepValues;

// The pattern of the run's list that starts at `start` and combines as `combine`.
inline int patternOf(const SeriesRecipe& r) {
  const bool leadingOne = Decimal::compare(r.start, Decimal::fromInt(1)) == 0;
  if (!leadingOne && Decimal::compare(r.start, Decimal::fromInt(0)) != 0)
    throw std::invalid_argument("a series starts at 0 or 1");
  switch (r.combine) {
    case Combine::Add:
      return leadingOne ? 0 : 3;  // "1 + x + x", "+ x + x"
    case Combine::AlternateAddFirst:
      return leadingOne ? 2 : 5;  // "1 + x - x", "+ x - x"
    case Combine::Multiply:
      if (!leadingOne) throw std::invalid_argument("a product starts at 1");
      return 6;  // "1 * x * x"
  }
  return 3;
}

// Calls visit(step, values) after each of the first `steps` steps.
inline void runSeries(const SeriesRecipe& recipe, int64_t steps,
                      const std::function<void(int64_t, const StepValues&)>& visit) {
  char exponent[32];
  *std::to_chars(exponent, exponent + sizeof exponent - 1, recipe.exponent).ptr = '\0';
  table::Recipe r;
  r.base = recipe.base;
  r.first = recipe.firstBase;
  r.exponent = exponent;
  r.pattern = patternOf(recipe);
  table::runSeries(r, steps, visit, table::Stops::Never);
}

}  // namespace qv::insight::test
