// Decimal arithmetic beyond the reference vectors: algebraic identities over many
// values, the 96-bit boundary, and the long-division paths (divisors past 64 bits,
// numerators past 128 bits) that random vectors rarely reach.
#include "numeric/decimal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/error.h"
#include "numeric_support.h"

namespace qv {
namespace {

// "[-]DIGITSeSCALE", the stored form.
Decimal dec(std::string_view s) {
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  auto e = s.find('e');
  uint128 m = 0;
  for (char c : s.substr(0, e)) m = m * 10 + uint128(c - '0');
  return Decimal::fromParts(m, std::stoi(std::string(s.substr(e + 1))), negative);
}

// The result's stored form, or the error's name.
template <class F>
std::string outcome(F f) {
  try {
    return test::decimalForm(f());
  } catch (const RunError& e) {
    return e.number() == kOverflow         ? "OVERFLOW"
           : e.number() == kDivisionByZero ? "DIVBYZERO"
                                           : "ERR";
  }
}

const std::vector<std::string> kSamples = {"0e0",
                                           "-0e3",
                                           "1e0",
                                           "-1e0",
                                           "5e1",
                                           "150e2",
                                           "-25e1",
                                           "1e28",
                                           "-3333333333333333333333333333e28",
                                           "79228162514264337593543950335e0",
                                           "-79228162514264337593543950335e28",
                                           "18446744073709551616e5",
                                           "4294967296e0",
                                           "-123456789012345678901234567e13",
                                           "9999999999999999999999999999e0"};

TEST(DecimalIdentities, HoldForEverySample) {
  const Decimal one = Decimal::fromInt(1);
  for (const auto& text : kSamples) {
    SCOPED_TRACE(text);
    Decimal a = dec(text);
    // Equal scales: the zero takes the left operand's sign and keeps the scale.
    Decimal zero = a - a;
    EXPECT_EQ(test::decimalForm(zero),
              std::string(a.negative() ? "-" : "") + "0e" + std::to_string(a.scale()));
    EXPECT_TRUE((a + -a).identical(zero));
    EXPECT_TRUE((a * one).identical(a));
    EXPECT_TRUE((a / one).identical(a));
    EXPECT_EQ(Decimal::compare(-a, a), a.isZero() ? 0 : a.negative() ? 1 : -1);
    bool whole = Decimal::compare(a.truncate(), a) == 0;
    EXPECT_EQ(Decimal::compare(a.truncate(), a.floor()), a.negative() && !whole ? 1 : 0);
    if (!a.isZero()) {
      EXPECT_TRUE((a / a).identical(dec("1e0")));
    }
  }
}

TEST(DecimalIdentities, ExactSumsUndoEachOther) {
  for (const auto& x : kSamples) {
    for (const auto& y : kSamples) {
      Decimal a = dec(x), b = dec(y);
      try {
        Decimal sum = a + b;
        // Only sums that kept the larger scale are exact.
        if (sum.scale() != std::max(a.scale(), b.scale())) continue;
        EXPECT_EQ(Decimal::compare(sum - b, a), 0) << x << " + " << y;
        EXPECT_EQ(Decimal::compare(sum, b + a), 0) << x << " + " << y;
      } catch (const RunError& e) {
        EXPECT_EQ(e.number(), kOverflow);
      }
    }
  }
}

struct BinaryCase {
  char op;
  const char* a;
  const char* b;
  const char* expected;
};

// A case by its operands and operation, as ctest lists it: 1e0_over_3e0.
void PrintTo(const BinaryCase& c, std::ostream* os) {
  const char* op = c.op == '+' ? "plus" : c.op == '-' ? "minus" : c.op == '*' ? "times" : "over";
  *os << c.a << '_' << op << '_' << c.b;
}

class DecimalArithmetic : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(DecimalArithmetic, GivesTheReferenceResult) {
  const BinaryCase& c = GetParam();
  Decimal a = dec(c.a), b = dec(c.b);
  std::string got = outcome([&] {
    switch (c.op) {
      case '+':
        return a + b;
      case '-':
        return a - b;
      case '*':
        return a * b;
      default:
        return a / b;
    }
  });
  EXPECT_EQ(got, c.expected) << c.a << " " << c.op << " " << c.b;
}

// The 96-bit boundary: rounding that carries past it, operands that meet only beyond
// 128 bits once aligned, products past 2^128.
INSTANTIATE_TEST_SUITE_P(
    Boundary, DecimalArithmetic,
    ::testing::Values(
        BinaryCase{'+', "79228162514264337593543950335e0", "0e0",
                   "79228162514264337593543950335e0"},
        BinaryCase{'+', "79228162514264337593543950335e0", "1e0", "OVERFLOW"},
        BinaryCase{'-', "-79228162514264337593543950335e0", "1e0", "OVERFLOW"},
        BinaryCase{'+', "79228162514264337593543950335e0", "1e28",
                   "79228162514264337593543950335e0"},
        BinaryCase{'+', "79228162514264337593543950334e0", "9999999999999999999999999999e28",
                   "79228162514264337593543950335e0"},
        BinaryCase{'+', "79228162514264337593543950335e1", "5e2", "7922816251426433759354395034e0"},
        BinaryCase{'+', "79228162514264337593543950335e28", "79228162514264337593543950335e28",
                   "15845632502852867518708790067e27"},
        BinaryCase{'*', "79228162514264337593543950335e1", "10e0",
                   "79228162514264337593543950335e0"},
        BinaryCase{'*', "79228162514264337593543950335e0", "11e1", "OVERFLOW"},
        BinaryCase{'*', "79228162514264337593543950335e28", "79228162514264337593543950335e28",
                   "62771017353866807638357894230e27"},
        BinaryCase{'*', "79228162514264337593543950335e14", "79228162514264337593543950335e14",
                   "OVERFLOW"},
        BinaryCase{'*', "18446744073709551619e10", "18446744073709551621e20",
                   "34028236692093846361094856002e20"}));

// Quotients at scale 28 and the long-division paths.
INSTANTIATE_TEST_SUITE_P(
    Division, DecimalArithmetic,
    ::testing::Values(
        BinaryCase{'/', "1e0", "3e0", "3333333333333333333333333333e28"},
        BinaryCase{'/', "2e0", "3e0", "6666666666666666666666666667e28"},
        BinaryCase{'/', "1e28", "3e0", "0e0"}, BinaryCase{'/', "-1e28", "3e0", "-0e0"},
        BinaryCase{'/', "5e28", "1e0", "5e28"},
        BinaryCase{'/', "1e0", "79228162514264337593543950335e0", "0e0"},
        BinaryCase{'/', "79228162514264337593543950335e0", "2e0",
                   "39614081257132168796771975168e0"},
        BinaryCase{'/', "79228162514264337593543950335e28", "7e0",
                   "11318308930609191084791992905e28"},
        BinaryCase{'/', "79228162514264337593543950335e0", "5e1", "OVERFLOW"},
        BinaryCase{'/', "79228162514264337593543950335e0", "18446744073709551617e28", "OVERFLOW"},
        BinaryCase{'/', "1e0", "0e5", "DIVBYZERO"},
        BinaryCase{'/', "1180591620717411315769e0", "73786976294838206471e0",
                   "160000000000000001657880647e25"},
        BinaryCase{'/', "123456789012345678901234567e5", "98765432109876543210987e20",
                   "12499999886093750001423910847e10"},
        BinaryCase{'/', "10000000000000000000000000000e28", "39614081257132168796771975168e28",
                   "2524354896707237777317531409e28"}));

TEST(DecimalCompare, AlignsAcrossTheWholeScaleRange) {
  EXPECT_EQ(Decimal::compare(dec("79228162514264337593543950335e0"),
                             dec("79228162514264337593543950335e28")),
            1);
  EXPECT_EQ(Decimal::compare(dec("-79228162514264337593543950335e0"),
                             dec("-79228162514264337593543950335e28")),
            -1);
  EXPECT_EQ(Decimal::compare(dec("1e28"), dec("10000000000000000000000000000e28")), -1);
  EXPECT_EQ(Decimal::compare(dec("10000000000000000000000000000e28"), dec("1e0")), 0);
  EXPECT_EQ(Decimal::compare(dec("-0e28"), dec("0e0")), 0);
}

// The text from the mantissa's digits one by one, as a reader would write it.
std::string textByHand(uint128 m, int scale, bool negative) {
  if (m == 0) return "0";
  char digits[40];
  int n = 0;
  for (; m != 0; m /= 10) digits[n++] = char('0' + int(m % 10));  // last digit first
  while (n <= scale) digits[n++] = '0';
  int last = 0;  // the fraction's trailing zeros go
  while (last < scale && digits[last] == '0') ++last;
  std::string text = negative ? "-" : "";
  for (int i = n - 1; i >= scale; --i) text.push_back(digits[i]);
  if (last < scale) text.push_back('.');
  for (int i = scale - 1; i >= last; --i) text.push_back(digits[i]);
  return text;
}

// Every digit position of the 96-bit mantissa at every scale: small, 64-bit and full
// mantissas, each digit of them written right, by the processor's writer and by the
// portable one, alone and three at once (zeros of either sign among the first).
TEST(DecimalText, EveryMantissaAndScaleGivesItsDigits) {
  std::mt19937_64 random(21);
  const uint128 max = (uint128(1) << 96) - 1;
  // The two before, written at once with each (Decimal::writeTexts), and their texts.
  Decimal kept[2] = {Decimal::fromParts(0, 7, true), Decimal::fromParts(0, 28, false)};
  std::string keptTexts[2] = {"0", "0"};
  for (int i = 0; i < 200000; ++i) {
    const uint128 full = (uint128(random()) << 64 | random()) & max;
    const uint128 m = i % 3 == 0   ? full
                      : i % 3 == 1 ? full >> (random() % 96)
                                   : random() % 100000000;
    const int scale = int(random() % 29);
    const bool negative = m != 0 && (random() & 1);
    const Decimal d = Decimal::fromParts(m, scale, negative);
    const std::string expected = textByHand(m, scale, negative);
    ASSERT_EQ(d.toText(), expected);
    char portable[Decimal::kMaxText];
    ASSERT_EQ(std::string(portable, d.writeTextPortably(portable)), expected);
    char joined[3 * Decimal::kMaxText + 2 * 5];
    ASSERT_EQ(std::string(joined, Decimal::writeTexts(joined, kept[0], kept[1], d, "  ;  ")),
              keptTexts[0] + "  ;  " + keptTexts[1] + "  ;  " + expected);
    kept[0] = kept[1];
    kept[1] = d;
    keptTexts[0] = keptTexts[1];
    keptTexts[1] = expected;
  }
}

// A whole number divided by a larger whole one below 2^64, as a run divides its
// numerator by its denominator: the 28 places by long division one digit at a time,
// rounded to nearest with ties to even, trailing zeros dropped; signs, ties both ways
// (10^28 / 2^29 ends in exactly half a unit), divisors at both ends of the 64 bits and
// dividends at the largest that still take all 28 places in 128 bits.
TEST(DecimalQuotient, OfTwoWholeNumbersIsTheRoundedLongDivision) {
  auto byHand = [](uint64_t a, uint64_t b) {
    uint128 q = 0, r = a;
    for (int i = 0; i < Decimal::kMaxScale; ++i) {
      r *= 10;
      q = q * 10 + r / b;
      r %= b;
    }
    if (2 * r > b || (2 * r == b && (q & 1))) ++q;
    int scale = Decimal::kMaxScale;
    while (scale > 0 && q % 10 == 0) {
      q /= 10;
      --scale;
    }
    return std::pair(q, scale);
  };
  std::vector<std::pair<uint64_t, uint64_t>> cases = {{1, 2},
                                                      {1, 3},
                                                      {1, 4},
                                                      {2, 3},
                                                      {1, 536870912},
                                                      {3, 536870912},
                                                      {1, 1073741824},
                                                      {7, 536870912ull * 390625},
                                                      {1, ~0ull},
                                                      {~0ull >> 30, ~0ull},
                                                      {34028236692ull, 34028236693ull},
                                                      {34028236693ull, 34028236694ull},
                                                      {1, 10},
                                                      {1, 1000000000000},
                                                      {999999, 1000000},
                                                      {1, 23283},
                                                      {1, 23284}};
  std::mt19937_64 random(32);
  for (int i = 0; i < 50000; ++i) {
    const uint64_t b = i % 2 ? random() >> (random() % 63) : random() % 4000000000000000 + 2;
    if (b < 2) continue;
    const uint64_t limit = std::min<uint64_t>(b - 1, 40000000000ull);
    cases.push_back({random() % limit + 1, b});
  }
  for (const auto& [a, b] : cases) {
    for (int signs = 0; signs < 4; ++signs) {
      const Decimal q = Decimal::fromParts(a, 0, signs & 1) / Decimal::fromParts(b, 0, signs & 2);
      const auto [m, scale] = byHand(a, b);
      ASSERT_EQ(test::decimalForm(q),
                test::decimalForm(Decimal::fromParts(m, scale, bool(signs & 1) != bool(signs & 2))))
          << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace qv
