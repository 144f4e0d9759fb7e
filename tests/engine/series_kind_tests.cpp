// The kind of series read off the Type list and the Primes Only box.

#include <gtest/gtest.h>

#include "engine/series_kind.h"

namespace qv {
namespace {

TEST(SeriesKind, PrimesComeBeforeTheType) {
  EXPECT_EQ(seriesKind(true, kFactorialEntry), SeriesKind::Prime);
  EXPECT_EQ(seriesKind(false, kFactorialEntry), SeriesKind::Factorial);
  EXPECT_EQ(seriesKind(false, kFibonacciEntry), SeriesKind::Fibonacci);
  EXPECT_EQ(seriesKind(false, kZetaEntry), SeriesKind::Natural);
  EXPECT_EQ(seriesKind(false, -1), SeriesKind::Natural);
}

}  // namespace
}  // namespace qv
