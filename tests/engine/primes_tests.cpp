// The prime test in decimal and the search for the next prime: the trial division's
// answers for the small cases, and the search agreeing with it in every way it can
// be entered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/primes.h"
#include "numeric/error.h"

namespace qv {
namespace {

// The first candidate from x upward that the trial division accepts.
double firstAccepted(double x) {
  while (!IsPrime(x)) x = x + 1;
  // Reached only when IsPrime accepts x; the loop has no upper limit. Adding 1 keeps a fraction,
  // so a start of 2.5 tries 2.5, 3.5 and so on.
  return x;
}

struct PrimeCase {
  double x;
  bool prime;
  // Names the check expected to settle the case. It is used only in the failure message and does
  // not affect the result.
  const char* decidedBy;
};

void PrintTo(const PrimeCase& k, std::ostream* os) { *os << k.x; }

class IsPrimeTable : public ::testing::TestWithParam<PrimeCase> {};

TEST_P(IsPrimeTable, AnswersAsTheTrialDivisionDecides) {
  const PrimeCase& k = GetParam();
  EXPECT_EQ(IsPrime(k.x), k.prime) << k.x << ": " << k.decidedBy;
}

// The squares 9, 121 and 169 pin the end of the trial division: their only divisor above 1 and
// below themselves is the square root, so a loop that stopped just before it would call them
// prime.
INSTANTIATE_TEST_SUITE_P(
    SmallCandidates, IsPrimeTable,
    ::testing::Values(
        PrimeCase{2, true, "2 itself"}, PrimeCase{3, true, "no divisor up to its square root"},
        PrimeCase{5, true, "10 or less: no early check by 5"},
        PrimeCase{7, true, "10 or less: no early check by 7"}, PrimeCase{4, false, "even"},
        PrimeCase{6, false, "even"}, PrimeCase{8, false, "even"}, PrimeCase{10, false, "even"},
        PrimeCase{9, false, "trial divisor 3 equals the square root"},
        PrimeCase{11, true, "passes every check"}, PrimeCase{13, true, "passes every check"},
        PrimeCase{15, false, "by 3"}, PrimeCase{21, false, "by 3"}, PrimeCase{25, false, "by 5"},
        PrimeCase{35, false, "by 5"}, PrimeCase{49, false, "by 7"},
        PrimeCase{121, false, "trial divisor 11 equals the square root"},
        PrimeCase{169, false, "trial divisor 13 equals the square root"},
        PrimeCase{1000000000039, true, "the first prime above 10^12"},
        PrimeCase{1000003.0 * 1000033.0, false, "product of two primes above 10^6"}),
    [](const ::testing::TestParamInfo<PrimeCase>& info) {
      // Test names may hold only letters, digits and underscores. Converting the double directly
      // would give "2.000000", so it goes through an integer first.
      return "Candidate" + std::to_string(static_cast<long long>(info.param.x));
    });

struct FractionCase {
  const char* name;
  Variant p;
  Variant q;
  // Compared for exact equality, so a long expected fraction is written as decimal text and
  // converted to double last, in the order the quotient itself is rounded.
  double fraction;
};

void PrintTo(const FractionCase& k, std::ostream* os) { *os << k.name; }

class QuotientFractionTable : public ::testing::TestWithParam<FractionCase> {};

TEST_P(QuotientFractionTable, IsTheFractionalPartOfTheDecimalQuotient) {
  const FractionCase& k = GetParam();
  EXPECT_EQ(QuotientFraction(k.p, k.q), k.fraction) << k.name;
}

// The operands come as different Variant kinds on purpose. Worked through: 91 / 7 = 13 leaves 0, 9
// / 2 = 4.5 leaves 0.5, and 7.5 / 2 = 3.75 leaves 0.75. In the large case the quotient is 1000003
// + 1 / 999983, so the fraction is only about 0.000001.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QuotientFractionTable,
    ::testing::Values(
        FractionCase{"DivisibleIsExactlyZero", 91.0, 7.0, 0},
        FractionCase{"IntegerDivisor", 9.0, Variant::int16(2), 0.5},
        FractionCase{"ThirdRoundedInDecimalThenToDouble", 10.0, Variant::int16(3),
                     Decimal::fromText("0.3333333333333333333333333333").toDouble()},
        FractionCase{"DecimalDividend", Decimal::fromText("7.5"), Variant::int32(2), 0.75},
        // A 12-digit dividend one above a multiple of a divisor near its square root:
        // the quotient keeps 22 digits after the point, so it does not round to whole.
        FractionCase{"LargeDividendKeepsItsFraction", 1000003.0 * 999983.0 + 1, 999983.0,
                     Decimal::fromText("0.0000010000170002890049").toDouble()}),
    [](const ::testing::TestParamInfo<FractionCase>& info) {
      return std::string(info.param.name);
    });

TEST(QuotientFraction, DivisorZeroFailsWithDivisionByZero) {
  try {
    QuotientFraction(5.0, 0.0);
    // Reached only if the division returned normally; without it a missing error would let the
    // test pass.
    FAIL() << "no failure";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kDivisionByZero);
  }
}

TEST(NextPrime, SearchingUpwardFromTwoGivesThePrimesInOrder) {
  NextPrime next;
  std::vector<double> found;
  // The body leaves pt on the prime just found, and the increment moves one past it; without that
  // step the search would return 2 ten times. The calls go from(2) = 2, from(3) = 3, from(4) = 5,
  // from(6) = 7, from(8) = 11.
  for (double pt = 2; found.size() < 10; pt = pt + 1) {
    pt = next.from(pt);
    found.push_back(pt);
  }
  EXPECT_EQ(found, (std::vector<double>{2, 3, 5, 7, 11, 13, 17, 19, 23, 29}));
}

TEST(NextPrime, AgreesWithTheTrialDivisionHoweverItIsEntered) {
  // One object serves all the entries, so whatever a search leaves behind is there for the next. A
  // new object for each entry would turn them all into first searches.
  NextPrime next;
  struct Entry {
    double from;
    const char* how;
  };
  // The order is part of the test, since each description is relative to the entry before it. From
  // 90 the answer is 97, the jump back to 14 gives 17, 97 gives itself, and 98 goes on to 101.
  // Insert new entries with care for their neighbours.
  const Entry entries[] = {{2, "first search"},
                           {3, "one above the prime returned"},
                           {3, "the same candidate again"},
                           {90, "a jump ahead"},
                           {14, "a jump back"},
                           {97, "a jump onto a prime"},
                           {98, "continuing"},
                           {1, "below 2: the trial division itself"},
                           {2.5, "fractional: the trial division itself"},
                           {2, "back to the start"}};
  for (const Entry& e : entries)
    EXPECT_EQ(next.from(e.from), firstAccepted(e.from)) << e.from << ", " << e.how;
}

}  // namespace
}  // namespace qv
