/*
 * Checks how numbers are read from text and written back, character for character, along with the
 * error numbers raised on bad input. Most tests walk a table of inputs and wanted results. Calls
 * that must fail go through test::errorOf, which gives 0 when nothing is raised, so a missing
 * error shows up as a mismatch against 0. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/error.h"
#include "numeric/text.h"
#include "numeric/variant.h"
#include "numeric_support.h"

namespace qv {
namespace {

// Blanks are skipped even between digits, so " 1 2" reads as 12. Reading stops at the first
// character that cannot continue the number, and text with no number gives 0 instead of an error.
TEST(ParseLeadingNumber, ReadsTheLeadingNumberByTheClassicRule) {
  struct Case {
    const char* text;
    double want;
  };
  // Hex digits that fit 16 bits are read as a signed 16-bit value, so &HFFFF is -1, while &H10000
  // needs more bits and stays 65536. The 32-bit form wraps the same way: &HFFFFFFFF is -1.
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {" 1 2", 12},
      {"2/3", 2},
      {".5", 0.5},
      {"1e30", 1e30},
      {"1D2", 100},
      {"&H10", 16},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&O17", 15},
      {"\t-3.5e2xyz", -350},
      {"1e-400", 0},
      {"1e", 1},
      {"\n+ 4 . 2 5", 4.25},
      {"12abc3", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLeadingNumber(c.text), c.want) << '"' << c.text << '"';
}

// Too large is an error, though too small (1e-400 above) quietly becomes 0. &H100000000 needs 33
// bits, one more than the widest hex form accepted.
TEST(ParseLeadingNumber, OverflowsBeyondTheDoubleRange) {
  EXPECT_EQ(test::errorOf([] { parseLeadingNumber("1e400"); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { parseLeadingNumber("&H100000000"); }), kOverflow);
}

TEST(NumberToText, WritesABlankForValuesThatAreNotNegative) {
  struct Case {
    Variant value;
    const char* want;
  };
  // Zero loses its sign, both as a double and as a decimal. Trailing zeros go too: 150 at scale 2
  // is 1.50 and is written 1.5. Text is first read as a number, so "2.50" comes out as 2.5.
  const Case cases[] = {
      {Variant(), " 0"},
      {Variant::int16(5), " 5"},
      {Variant::int16(-5), "-5"},
      {Variant::int32(-2147483647 - 1), "-2147483648"},
      {Variant(0.5), " 0.5"},
      {Variant(-0.0), " 0"},
      {Variant(1e15), " 1E+15"},
      {Variant(-1.0 / 3), "-0.333333333333333"},
      {Variant(Decimal::fromParts(150, 2, false)), " 1.5"},
      {Variant(Decimal::fromParts(25, 1, true)), "-2.5"},
      {Variant(Decimal::fromParts(0, 3, true)), " 0"},
      {Variant(Decimal::fromParts(Decimal::kMaxMantissa, 0, false)),
       " 79228162514264337593543950335"},
      {Variant::text("2.50"), " 2.5"},
      {Variant::text(" -4 "), "-4"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberToText(c.value), c.want);
  EXPECT_EQ(test::errorOf([] { numberToText(Variant::text("abc")); }), kTypeMismatch);
}

TEST(NumberToText, PlainFormHasNoBlank) {
  EXPECT_EQ(plainNumberToText(2.5), "2.5");
  EXPECT_EQ(plainNumberToText(1e-100), "1E-100");
  EXPECT_EQ(plainNumberToText(int16_t(-7)), "-7");
  EXPECT_EQ(plainNumberToText(int16_t(7)), "7");
}

TEST(DoubleToText, RoundsTheExactValueNotItsSeventeenDigitForm) {
  // Seventeen digits read 481.55066024536950, the exact value is ...5369499...
  EXPECT_EQ(doubleToText(481.5506602453695), "481.550660245369");
  // An exact tie at the 15th digit rounds up.
  EXPECT_EQ(doubleToText(123456789012344.5), "123456789012345");
  // Ties move away from zero, so a negative value grows in magnitude just as a positive one does.
  EXPECT_EQ(doubleToText(-123456789012344.5), "-123456789012345");
  // Rounding that carries into a new digit moves the form switch with it.
  EXPECT_EQ(doubleToText(999999999999999.5), "1E+15");
  EXPECT_EQ(doubleToText(0.099999999999999992), "0.1");
}

// Fifteen digits before the point is the longest plain form: 999999999999999.4 rounds down and
// stays plain, while the .5 case above carries to sixteen digits and switches to 1E+15.
TEST(DoubleToText, HandlesTheEdgesOfThePlainRange) {
  EXPECT_EQ(doubleToText(950000000000000.0), "950000000000000");
  EXPECT_EQ(doubleToText(999999999999999.4), "999999999999999");
  EXPECT_EQ(doubleToText(1.23e-30), "1.23E-30");
  EXPECT_EQ(doubleToText(8e-31), "8E-31");
  EXPECT_EQ(doubleToText(4.9406564584124654e-324), "4.94065645841247E-324");
}

// The currency sign depends on the locale. Parentheses or a trailing minus make the value
// negative.
TEST(TextToNumber, ReadsBothLocales) {
  EXPECT_EQ(textToNumber("$5", Locale::EnglishUS), 5);
  EXPECT_EQ(test::errorOf([] { textToNumber("$5", Locale::Invariant); }), kTypeMismatch);
  EXPECT_EQ(textToNumber(" (1,000.5) ", Locale::Invariant), -1000.5);
  EXPECT_EQ(textToNumber("2 -"), -2);
  // Negative zero equals 0 under ==, so only signbit can show that the sign survived.
  EXPECT_TRUE(std::signbit(textToNumber("-0")));
  EXPECT_EQ(textToNumber("&H7FFFFFFF"), 2147483647);
}

// The whole text must form one number, unlike parseLeadingNumber, which takes 1 from "1e" and
// accepts both inner blanks and a D exponent.
TEST(TextToNumber, ErrorsForTextThatIsNoNumberAndBeyondTheRange) {
  for (const char* text :
       {"", " ", "1 000", "0x10", "1d2", "1e", "(5", "5)", "--5", ",5", "1.2.3"}) {
    EXPECT_EQ(test::errorOf([&] { textToNumber(text); }), kTypeMismatch) << '"' << text << '"';
  }
  EXPECT_EQ(test::errorOf([] { textToNumber("1e309"); }), kOverflow);
  // Hex is not wrapped to a negative value here: &H7FFFFFFF is the largest accepted, and one more
  // overflows.
  EXPECT_EQ(test::errorOf([] { textToNumber("&H80000000"); }), kOverflow);
  EXPECT_EQ(textToNumber("1e-400"), 0);
}

// A decimal holds a whole mantissa up to kMaxMantissa and a scale of at most 28. Digits beyond
// that are rounded once, on everything that was cut off, with exact halves going to the even
// neighbour.
TEST(DecimalFromText, RoundsWhatDoesNotFitToEvenAtTheLargestScale) {
  struct Case {
    const char* text;
    const char* want;
  };
  // In units of the 28th decimal place, 1.5 and 2.5 both give 2, but 2.50001 is past the half and
  // gives 3. The fifth case has too many digits for scale 2, so it falls to scale 1, where
  // ...0334.5 ties to the even ...0334.
  const Case cases[] = {
      {"0.00000000000000000000000000015", "2e28"},
      {"0.00000000000000000000000000025", "2e28"},
      {"0.000000000000000000000000000250001", "3e28"},
      {"0.00000000000000000000000000004", "0e0"},
      {"7922816251426433759354395033.45", "79228162514264337593543950334e1"},
      {"1.00000000000000000000000000000000001", "1e0"},
      {"&HFFFFFFFF", "4294967295e0"},
      {"-0.00", "-0e2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::decimalForm(Decimal::fromText(c.text)), c.want) << c.text;
  // The tie at 335.5 rounds to the even 336, one above kMaxMantissa, and with no decimals left to
  // give up it must overflow.
  EXPECT_EQ(test::errorOf([] { Decimal::fromText("79228162514264337593543950335.5"); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { Decimal::fromText("&H100000000"); }), kOverflow);
  EXPECT_EQ(test::errorOf([] { Decimal::fromText("1e"); }), kTypeMismatch);
}

// A tab is not a space here, so it stays and also protects what follows it.
TEST(Trim, DropsSpacesOnly) {
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("\t1 "), "\t1");
  EXPECT_EQ(trim("   "), "");
}

// Even a tiny negative value fails; it is not taken for zero.
TEST(SquareRoot, FailsBelowZero) {
  EXPECT_EQ(squareRoot(6.25), 2.5);
  EXPECT_EQ(squareRoot(0), 0);
  EXPECT_EQ(test::errorOf([] { squareRoot(-1e-300); }), kInvalidCall);
}

TEST(ErrorDescription, NamesTheErrorsTheRunTellsApart) {
  EXPECT_EQ(errorDescription(kInvalidCall), "Invalid procedure call or argument");
  EXPECT_EQ(errorDescription(kOverflow), "Overflow");
  EXPECT_EQ(errorDescription(kDivisionByZero), "Division by zero");
  EXPECT_EQ(errorDescription(kTypeMismatch), "Type mismatch");
  RunError e(kOverflow);
  EXPECT_EQ(e.number(), 6);
  EXPECT_EQ(e.description(), "Overflow");
}

// Compares the two functions on every kind of variant, with negative zero and the extreme decimal
// scales included, so that a change to one without the other fails here.
TEST(TrimmedNumberToText, IsNumberToTextWithoutItsBlanks) {
  const std::vector<Variant> values = {Variant(),
                                       Variant::int16(-7),
                                       Variant::int16(32767),
                                       Variant::int32(-2147483647 - 1),
                                       Variant(0.25),
                                       Variant(-0.0),
                                       Variant(1e15),
                                       Variant(-3.3e-12),
                                       Variant(Decimal::fromParts(Decimal::kMaxMantissa, 28, true)),
                                       Variant(Decimal::fromParts(1, 28, false)),
                                       Variant(Decimal::fromParts(0, 5, true)),
                                       Variant(Decimal::fromInt(42)),
                                       Variant::text(" 2.50 ")};
  for (const Variant& v : values)
    EXPECT_EQ(trimmedNumberToText(v), trim(numberToText(v))) << numberToText(v);
}

}  // namespace
}  // namespace qv
