// Recognition of estimates as a*c + b. The values were computed with PARI/GP
// (gp -q, \p 40).
#include "insight/recognition.h"

#include <quadmath.h>

#include <gtest/gtest.h>

#include <string>

namespace qv::insight {
namespace {

struct RecognitionCase {
  const char* name;
  // Kept as text because a double literal holds only about 17 significant digits, fewer than the
  // up to 26 trusted here; the test parses it to binary128, which holds about 34.
  const char* value;
  int trustedDigits;
  const char* form;  // nullptr: not recognised
  // Equals trustedDigits in the rows that match; the rows without a form hold 0, which is not
  // compared.
  int digits;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case would print as raw bytes.
void PrintTo(const RecognitionCase& c, std::ostream* os) { *os << c.name; }

// The two pi rows share one value, about 1e-15 above pi: trusted to 14 digits it still matches,
// trusted to 25 it must not.
const RecognitionCase kCases[] = {
    {"ZetaTwoMinusOne", "0.6449340668482264364724151666460251892189", 24, "zeta(2) - 1", 24},
    {"LnTwo", "0.6931471805599453094172321214581765680755", 25, "ln 2", 25},
    {"E", "2.718281828459045235360287471352662497757", 26, "e", 26},
    {"ReciprocalFibonacci", "3.359885666243177553172011302918927179688", 25,
     "the reciprocal Fibonacci constant", 25},
    {"PrimeZetaTwo", "0.4522474200410654985065433648322479341732", 20, "P(2)", 20},
    {"ScaledPiSquaredPlusHalf", "7.902203300817018964125868249907113351485", 22, "3/4*pi^2 + 1/2",
     22},
    {"OneMinusTwiceCatalan", "-0.8319311883544380301092070298647682215483", 20,
     "-2*Catalan's constant + 1", 20},
    {"TwiceInverseE", "0.7357588823428846431910475403229217348916", 20, "2*(1/e)", 20},
    {"ThirdsOfLnTwo", "2.344754699066757817637946464236372386541", 18, "-5/3*ln 2 + 7/2", 18},
    {"PlainFraction", "0.5", 25, "1/2", 25},
    {"TenDigitsAreEnough", "1.202056903159594285399738161511449990765", 10, "zeta(3)", 10},
    // An estimate that agrees with a constant further than it can be trusted shows only
    // its trusted digits; one trusted to fewer than ten is never matched.
    {"NineDigitsAreNot", "1.202056903159594285399738161511449990765", 9, nullptr, 0},
    {"PiOffInTheFifteenthDigit", "3.141592653589794238462643383", 14, "pi", 14},
    {"PiOffBeyondTheTrustedDigits", "3.141592653589794238462643383", 25, nullptr, 0},
    {"PlainNumber", "0.1234567890123456789012345678", 25, nullptr, 0},
    {"SquareRootOfSeven", "2.645751311064590590501615753639260425710", 25, nullptr, 0},
};

class Recognition : public testing::TestWithParam<RecognitionCase> {};

TEST_P(Recognition, MatchesTheSimplestFormWithinTheTrustedDigits) {
  const RecognitionCase& c = GetParam();
  const auto match = recognise(strtoflt128(c.value, nullptr), c.trustedDigits);
  if (!c.form) {
    // The message is evaluated only when the expectation fails, that is when a match exists, so
    // match->form is never read from an empty result.
    EXPECT_FALSE(match) << c.value << " recognised as " << match->form;
    return;
  }
  // ASSERT leaves the test on failure, which keeps the lines below from dereferencing an empty
  // match.
  ASSERT_TRUE(match) << c.value << " not recognised";
  EXPECT_EQ(match->form, c.form);
  EXPECT_EQ(match->digits, c.digits);
}

// The row names become test names, so each must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, Recognition, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::insight
