// The fast search for the next prime against the trial division it replaces: for
// every candidate from 2 to 10^6 and in windows around 2^31, 2^32 and 10^12, the
// search returns exactly the first candidate the trial division accepts. Each range
// is a test of its own, so CTest runs them side by side.

#include <gtest/gtest.h>

#include <string>

#include "engine/primes.h"

namespace qv {
namespace {

struct Range {
  const char* name;
  double lo;
  double hi;
  int primes;  // primes in [lo, hi], counted by PARI/GP (primepi, isprime)
};

void PrintTo(const Range& r, std::ostream* os) { *os << r.name; }

class SearchEqualsTrialDivision : public ::testing::TestWithParam<Range> {};

// The search enters the range by a jump to lo and then walks it the way the prime
// source does, one above the prime it returned; every candidate it passes over must
// be rejected by the trial division, and every prime it returns accepted.
TEST_P(SearchEqualsTrialDivision, ForEveryCandidateOfTheRange) {
  const Range& r = GetParam();
  NextPrime next;
  int primes = 0;
  for (double candidate = r.lo; candidate <= r.hi;) {
    const double p = next.from(candidate);
    ASSERT_GE(p, candidate) << "the search went below its candidate";
    for (double x = candidate; x < p; x = x + 1)
      ASSERT_FALSE(IsPrime(x)) << "the search skipped " << x
                               << ", which the trial division accepts";
    ASSERT_TRUE(IsPrime(p)) << "the search returned " << p << ", which the trial division rejects";
    if (p <= r.hi) ++primes;
    candidate = p + 1;
  }
  EXPECT_EQ(primes, r.primes) << "primes found in the range";
}

constexpr double k2p31 = 2147483648.0, k2p32 = 4294967296.0, k1e12 = 1e12;

INSTANTIATE_TEST_SUITE_P(
    Ranges, SearchEqualsTrialDivision,
    ::testing::Values(
        Range{"To100000", 2, 100000, 9592}, Range{"To200000", 100001, 200000, 8392},
        Range{"To300000", 200001, 300000, 8013}, Range{"To400000", 300001, 400000, 7863},
        Range{"To500000", 400001, 500000, 7678}, Range{"To600000", 500001, 600000, 7560},
        Range{"To700000", 600001, 700000, 7445}, Range{"To800000", 700001, 800000, 7408},
        Range{"To900000", 800001, 900000, 7323}, Range{"To1000000", 900001, 1000000, 7224},
        Range{"Around2p31", k2p31 - 500, k2p31 + 500, 42},
        Range{"Around2p32", k2p32 - 500, k2p32 + 500, 46},
        Range{"Below1e12", k1e12 - 150, k1e12 - 1, 8}, Range{"From1e12", k1e12, k1e12 + 150, 5}),
    [](const ::testing::TestParamInfo<Range>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
