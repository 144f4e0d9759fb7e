// The quick equality of a decimal with a double agrees with the variant comparison
// on values that are equal, one unit apart, far apart, tiny and beyond the range; the
// quick conversions of whole powers agree with fromDouble.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/variant.h"

namespace qv {
namespace {

bool variantEqual(const Decimal& d, double v) { return compare(Variant(d), Variant(v)) == 0; }

TEST(EqualsDouble, AgreesWithTheVariantComparison) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-32, 29);
  int equalSeen = 0;
  for (int i = 0; i < 20000; ++i) {
    const double v = std::copysign(std::pow(10.0, exponent(random)), (i & 1) ? 1.0 : -1.0);
    if (!(std::fabs(v) < 7.9e28)) continue;
    const Decimal same = Decimal::fromDouble(v);
    const Decimal oneUp = same + Decimal::fromParts(1, Decimal::kMaxScale, false);
    const Decimal moreDigits = same + Decimal::fromParts(1, std::min(28, same.scale() + 1), false);
    for (const Decimal& d : {same, oneUp, moreDigits, Decimal(), Decimal::fromInt(1)}) {
      EXPECT_EQ(d.equalsDouble(v), variantEqual(d, v)) << d.toText() << " against " << v;
      equalSeen += variantEqual(d, v) ? 1 : 0;
    }
  }
  EXPECT_GT(equalSeen, 15000) << "the table should hold many equal pairs";
}

// Where the 15 digits lose the most against the double (just under half a unit of the
// 15th digit of a mantissa near 1), and the decimal of that value at every scale its
// mantissa allows (the mantissa times 10^k, whose toDouble may round differently and
// whose trailing zero bits number k or more): still equal.
TEST(EqualsDouble, HoldsWhereTheFifteenDigitsRoundTheMost) {
  for (int k = -27; k <= 28; ++k) {
    for (double mantissa :
         {1.0000000000000049, 1.0000000000000051, 1.4999999999999949, 9.9999999999999949,
          -1.0000000000000049, 9.99999999999999, 1.23456789012345, 3.0517578125}) {
      const double v = mantissa * std::pow(10.0, k);
      if (!(std::fabs(v) < 7.9e28)) continue;
      const Decimal d = Decimal::fromDouble(v);
      for (int scale = d.scale(); scale <= Decimal::kMaxScale; ++scale) {
        const Decimal same = d + Decimal::fromParts(0, scale, false);
        ASSERT_TRUE(variantEqual(same, v)) << same.toText() << " against " << v;
        EXPECT_TRUE(same.equalsDouble(v))
            << same.toText() << " at scale " << same.scale() << " against " << v;
      }
    }
  }
}

TEST(EqualsDouble, EdgeValues) {
  const Decimal largest = Decimal::fromParts(Decimal::kMaxMantissa, 0, false);
  struct Case {
    Decimal d;
    double v;
  };
  for (const Case& c :
       {Case{Decimal(), 0.0}, Case{Decimal(), -0.0}, Case{Decimal(), 1e-30},
        Case{Decimal::fromParts(1, 28, false), 1e-28}, Case{largest, largest.toDouble()},
        Case{largest, 1e300}, Case{largest, INFINITY}, Case{Decimal::fromInt(1), NAN},
        // 16 digits and more: equal only where the digits past the 15th are zeros.
        Case{Decimal::fromParts(1234567890123450, 0, false), 1234567890123450.0},
        Case{Decimal::fromParts(1234567890123451, 0, false), 1234567890123451.0},
        Case{Decimal::fromParts(1000000000000000, 0, false), 1e15},
        Case{Decimal::fromParts(uint128(15) << 27, 28, false), 15.0 * 0x1p27 * 1e-28},
        Case{Decimal::fromParts(uint128(123456789012345) * 10000000000000, 28, false),
             0.0123456789012345}}) {
    EXPECT_EQ(c.d.equalsDouble(c.v), variantEqual(c.d, c.v)) << c.d.toText() << " against " << c.v;
  }
}

// The whole powers' conversion gives fromDouble's stored form, also from 10^15 on
// where it rounds a tenth: ties to even both ways, the ends of the range, negatives.
TEST(FromWholeDouble, IsFromDoubleOfTheWholeNumber) {
  std::mt19937_64 random(11);
  std::vector<double> values = {1,
                                999999999999999,
                                1e15,
                                1000000000000005,
                                1000000000000015,
                                1000000000000004,
                                1000000000000006,
                                9007199254740991,
                                9007199254740992,
                                -1000000000000015,
                                -9007199254740991,
                                0,
                                -0.0};
  for (int i = 0; i < 10000; ++i)
    values.push_back(double(random() % (uint64_t(1) << 53)) * ((i & 1) ? 1 : -1));
  for (double v : values) {
    const Decimal whole = Decimal::fromWholeDouble(v), any = Decimal::fromDouble(v);
    EXPECT_TRUE(whole.identical(any)) << v << ": " << whole.toText() << " against " << any.toText();
  }
}

// Past 2^53 likewise: where the estimated exponent is one too high (2^53 to 10^16,
// 2^56 to 10^17, ...) and where it is right, at the powers of two and ten, ties.
TEST(FromLargeWholeDouble, IsFromDoubleOfTheWholeNumber) {
  std::mt19937_64 random(13);
  std::vector<double> values = {0x1p53,
                                0x1p53 + 2,
                                1e16 - 2,
                                1e16,
                                1e16 + 50 * 2,
                                0x1p56,
                                1e17,
                                1e18,
                                0x1p62,
                                -1e17,
                                std::nextafter(0x1p63, 0.0)};
  for (int i = 0; i < 20000; ++i) {
    const int bits = 54 + int(random() % 10);
    values.push_back(double(random() % (uint64_t(1) << bits) | uint64_t(1) << (bits - 1)));
  }
  for (double v : values) {
    const Decimal large = Decimal::fromLargeWholeDouble(v), any = Decimal::fromDouble(v);
    EXPECT_TRUE(large.identical(any)) << v << ": " << large.toText() << " against " << any.toText();
  }
}

// A whole power's decimal is power()'s: for squares of odd numbers past 2^26.5 (a
// prime run's, most of them told without pow) and odd cubes; none is given for
// powers outside 2^53 to 2^62 or for bases and exponents that are not whole.
TEST(WholePowerAsDecimal, IsPowersDecimal) {
  std::mt19937_64 random(17);
  int withoutPow = 0;
  auto check = [&](double x, double y) {
    Decimal d;
    ASSERT_TRUE(wholePowerAsDecimal(x, y, d)) << x << "^" << y;
    const Decimal expected = Decimal::fromDouble(power(Variant(x), Variant(y)));
    EXPECT_TRUE(d.identical(expected))
        << x << "^" << y << ": " << d.toText() << " against " << expected.toText();
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t x = 94906267 + 2 * (random() % 1000000000);
    check(double(x), 2);
    Decimal told;
    withoutPow += wholeBesideDoubles(x * x, told) ? 1 : 0;
  }
  EXPECT_GT(withoutPow, 20000 * 9 / 10);
  for (int i = 0; i < 2000; ++i) check(double(208065 + 2 * (random() % 500000)), 3);
  struct Power {
    double x, y;
  };
  Decimal d;
  for (const Power& p : {Power{94906265, 2}, Power{3e9, 2}, Power{94906267, 2.5},
                         Power{94906267.5, 2}, Power{1e7, 3}, Power{-94906267, 2}})
    EXPECT_FALSE(wholePowerAsDecimal(p.x, p.y, d)) << p.x << "^" << p.y;
}

}  // namespace
}  // namespace qv
