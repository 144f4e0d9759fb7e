/*
 * Checks the arithmetic and conversions on Variant: rounding to 16 and 32 bits, promotion when a
 * result does not fit, powers and ordering. Results are compared by value and, where promotion
 * matters, by kind as well. Expected failures go through test::errorOf, which turns a raised
 * RunError into its number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "numeric/decimal.h"
#include "numeric/error.h"
#include "numeric/variant.h"
#include "numeric_support.h"

namespace qv {
namespace {

TEST(ToInteger, RoundsHalvesToEven) {
  struct Case {
    double value;
    int32_t want;
  };
  // Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. So -32768.5 rounds to
  // -32768 and still fits 16 bits.
  const Case cases[] = {{2.5, 2}, {3.5, 4},  {-2.5, -2},     {-3.5, -4},
                        {0.5, 0}, {-0.5, 0}, {1.4999999, 1}, {-32768.5, -32768}};
  for (const Case& c : cases) {
    EXPECT_EQ(toInt16(c.value), c.want) << c.value;
    EXPECT_EQ(toInt32(Variant(c.value)), c.want) << c.value;
  }
  EXPECT_EQ(toInt32(-2147483648.5), INT32_MIN);
  EXPECT_EQ(toInt16(Variant::text(" 6.5 ")), 6);
  EXPECT_EQ(toInt16(Variant()), 0);
}

TEST(ToInteger, RoundsDecimalsOnTheirExactValue) {
  // 32767.4999999999999999999999 is 32767.5 as a double.
  Decimal justBelowHalf = Decimal::fromText("32767.4999999999999999999999");
  // Going through double would round twice, first to 32767.5 and then to 32768, and raise a false
  // overflow.
  EXPECT_EQ(toInt16(Variant(justBelowHalf)), 32767);
  EXPECT_EQ(toInt16(Variant(Decimal::fromParts(25, 1, true))), -2);
  EXPECT_EQ(toInt32(Variant(Decimal::fromParts(35, 1, false))), 4);
}

// The range is checked on the rounded value: 32767.5 becomes 32768 and fails, although -32768.5 is
// accepted above. Infinity and NaN must be caught as well, because C++ leaves their conversion to
// an integer undefined.
TEST(ToInteger, OverflowsOutsideTheRangeAfterRounding) {
  for (double v : {32767.5, -32769.0, 1e300, double(INFINITY), double(NAN)}) {
    EXPECT_EQ(test::errorOf([&] { toInt16(v); }), kOverflow) << v;
  }
  EXPECT_EQ(test::errorOf([] { toInt32(2147483647.5); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { toInt16(Variant::int32(40000)); }), kOverflow);
  EXPECT_EQ(
      test::errorOf([] { toInt32(Variant(Decimal::fromParts(Decimal::kMaxMantissa, 0, false))); }),
      kOverflow);
  EXPECT_EQ(test::errorOf([] { toInt16(Variant::text("x")); }), kTypeMismatch);
}

// Variant results widen from Int16 to Int32 to Double instead of failing. The kind is asserted
// first, so the matching accessor is only called on the right kind.
TEST(IntegerArithmetic, PromotesWhenTheResultDoesNotFit) {
  Variant r = subtract(Variant::int16(-32768), Variant::int16(1));
  ASSERT_EQ(r.kind(), Variant::Kind::Int32);
  EXPECT_EQ(r.asInt32(), -32769);
  r = subtract(Variant::int32(INT32_MIN), Variant::int16(1));
  ASSERT_EQ(r.kind(), Variant::Kind::Double);
  EXPECT_EQ(r.asDouble(), -2147483649.0);
  r = multiply(Variant::int32(65536), Variant::int32(65536));
  ASSERT_EQ(r.kind(), Variant::Kind::Double);
  EXPECT_EQ(r.asDouble(), 4294967296.0);
}

// These functions keep the operand type, so a result outside it raises overflow where subtract
// would widen. The int16_t casts matter: without them 32767 + 1 would be 32-bit arithmetic and
// fit.
TEST(IntegerArithmetic, TheProgramsOwnOperationsOverflow) {
  EXPECT_EQ(addInteger(int16_t(32766), int16_t(1)), 32767);
  EXPECT_EQ(subtractInteger(INT32_MIN + 1, 1), INT32_MIN);
  EXPECT_EQ(test::errorOf([] { addInteger(int16_t(32767), int16_t(1)); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { subtractInteger(int16_t(-32768), int16_t(1)); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { addInteger(INT32_MAX, 1); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { subtractInteger(INT32_MIN, 1); }), kOverflow);
}

TEST(Power, RaisesTheProgramsErrors) {
  EXPECT_EQ(power(Variant(2.0), Variant::int16(10)), 1024);
  EXPECT_EQ(power(Variant::text("2"), Variant::text(" 3 ")), 8);
  EXPECT_EQ(power(Variant(-2.0), Variant(3.0)), -8);
  // Empty counts as 0, and 0 to the power 0 is 1. Empty text, by contrast, is a type mismatch.
  EXPECT_EQ(power(Variant(), Variant()), 1);
  EXPECT_EQ(test::errorOf([] { power(Variant(-8.0), Variant(1.0 / 3)); }), kInvalidCall);
  EXPECT_EQ(test::errorOf([] { power(Variant(10.0), Variant(400.0)); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { power(Variant::text("abc"), Variant(2.0)); }), kTypeMismatch);
  EXPECT_EQ(test::errorOf([] { power(Variant(2.0), Variant::text("")); }), kTypeMismatch);
}

// The raw form hands infinities and NaN back as results, where power raises an error. Text that is
// no number still fails, but with kAutomationError instead of kTypeMismatch.
TEST(Power, RawPowerGivesInfinitiesAndNaNWithoutErrors) {
  EXPECT_TRUE(std::isnan(rawPower(-8.0, 1.0 / 3)));
  EXPECT_TRUE(std::isinf(rawPower(10.0, 400.0)));
  EXPECT_EQ(test::errorOf([] { rawPower(Variant::text("abc"), Variant(2.0)); }), kAutomationError);
}

TEST(Compare, ConvertsTheOtherSideToDecimal) {
  Decimal third = Decimal::fromText("0.333333333333333");
  // The double is cut to fifteen digits on its way to decimal, so 1.0 / 3 equals fifteen threes
  // exactly and is less than sixteen.
  EXPECT_EQ(compare(Variant(third), Variant(1.0 / 3)), 0);
  EXPECT_EQ(compare(Variant(1.0 / 3), Variant(Decimal::fromText("0.3333333333333333"))), -1);
  EXPECT_EQ(compare(Variant(Decimal::fromInt(5)), Variant::int32(5)), 0);
  // -1e300 has no decimal form, yet it must still order below the smallest decimal without raising
  // overflow.
  EXPECT_EQ(compare(Variant(Decimal::fromParts(Decimal::kMaxMantissa, 0, true)), Variant(-1e300)),
            1);
  EXPECT_EQ(compare(Variant(-INFINITY), Variant(Decimal())), -1);
  EXPECT_EQ(compare(Variant(), Variant::int16(0)), 0);
  EXPECT_EQ(compare(Variant::int16(3), Variant(2.5)), 1);
}

}  // namespace
}  // namespace qv
