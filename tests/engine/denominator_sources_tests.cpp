// Runs over factorials, Fibonacci numbers and primes in the real window: the base
// shown in txFunction and the denominators step by step, the factorial product that
// leaves the decimal range, pausing and continuing, and the limits the runs settle at.

#include <cmath>
#include <vector>

#include "support/engine_fixture.h"

namespace qv {
namespace {

enum class Source { Factorial, Fibonacci, Primes };

const char* sourceName(Source s) {
  return s == Source::Factorial ? "Factorial" : s == Source::Fibonacci ? "Fibonacci" : "Primes";
}

void PrintTo(Source s, std::ostream* os) { *os << sourceName(s); }

constexpr const char* kBounds =
    "The expression has exceeded the program's bounds.\r\nPlease try lower values.";

class DenominatorSourceTest : public test::EngineTest {
 protected:
  // Chooses the source as a user does; the exponent and interval are set after it,
  // since choosing a series type resets the exponent.
  void choose(Source source, const std::string& power, const std::string& interval = "1") {
    if (source == Source::Primes) {
      click(c().ckPrime);
      ASSERT_EQ(c().ckPrime.Value(), 1);
    } else {
      c().cbType.setListIndex(source == Source::Factorial ? 1 : 2);
    }
    c().txPower.setText(power);
    c().txInterval.setText(interval);
  }

  struct Shown {
    std::vector<std::string> function, tooltip, divisor;
  };
  // Makes `steps` single steps with Iterate and records what each one showed.
  Shown iterateSteps(int steps) {
    Shown shown;
    for (int i = 0; i < steps; ++i) {
      iterate();
      shown.function.push_back(c().txFunction.Text());
      shown.tooltip.push_back(c().txFunction.ToolTipText());
      shown.divisor.push_back(c().txDivisor.Text());
    }
    return shown;
  }
};

using Texts = std::vector<std::string>;

struct StepsCase {
  const char* name;
  Source source;
  const char* power;
  const char* interval;
  Texts function;
  Texts divisor;
  Texts tooltip;  // Fibonacci only
};

void PrintTo(const StepsCase& k, std::ostream* os) { *os << k.name; }

class DenominatorStepsTest : public DenominatorSourceTest,
                             public ::testing::WithParamInterface<StepsCase> {};

TEST_P(DenominatorStepsTest, ShowsEachBaseAndItsPower) {
  const StepsCase& k = GetParam();
  choose(k.source, k.power, k.interval);
  const Shown shown = iterateSteps(static_cast<int>(k.function.size()));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(shown.function, k.function);
  EXPECT_EQ(shown.divisor, k.divisor);
  if (!k.tooltip.empty()) {
    EXPECT_EQ(shown.tooltip, k.tooltip);
  }
}

const Texts kFibonacciTexts{"Fb: 1", "Fb: 2", "Fb: 3", "Fb: 5", "Fb: 8", "Fb: 13"};
const Texts kFibonacciDivisors{"1", "2", "3", "5", "8", "13"};
const Texts kGoldenRatios{"GR: 1",   "GR: 2",    "GR: 1.5", "GR: 1.6666666666666666666666666667",
                          "GR: 1.6", "GR: 1.625"};
const Texts kPrimeTexts{"P: 2", "P: 3", "P: 5", "P: 7", "P: 11"};
const Texts kPrimeSquares{"4", "9", "25", "49", "121"};

INSTANTIATE_TEST_SUITE_P(
    Sources, DenominatorStepsTest,
    ::testing::Values(
        StepsCase{"FactorialsIntervalOne",
                  Source::Factorial,
                  "1",
                  "1",
                  {"Ft: 1", "Ft: 2", "Ft: 6", "Ft: 24", "Ft: 120"},
                  {"1", "2", "6", "24", "120"},
                  {}},
        StepsCase{"FactorialsIntervalTwoAreTheOddOnes",
                  Source::Factorial,
                  "1",
                  "2",
                  {"Ft: 1", "Ft: 6", "Ft: 120"},
                  {"1", "6", "120"},
                  {}},
        StepsCase{"FactorialsIntervalZeroRepeatOne",
                  Source::Factorial,
                  "1",
                  "0",
                  {"Ft: 1", "Ft: 1", "Ft: 1"},
                  {"1", "1", "1"},
                  {}},
        StepsCase{"FactorialsSquared",
                  Source::Factorial,
                  "2",
                  "1",
                  {"Ft: 1", "Ft: 2", "Ft: 6", "Ft: 24"},
                  {"1", "4", "36", "576"},
                  {}},
        StepsCase{"Fibonacci", Source::Fibonacci, "1", "1", kFibonacciTexts, kFibonacciDivisors,
                  kGoldenRatios},
        StepsCase{"FibonacciIgnoresTheInterval", Source::Fibonacci, "1", "7", kFibonacciTexts,
                  kFibonacciDivisors, kGoldenRatios},
        StepsCase{"FibonacciIgnoresANegativeInterval", Source::Fibonacci, "1", "-3",
                  kFibonacciTexts, kFibonacciDivisors, kGoldenRatios},
        StepsCase{"PrimesSquared", Source::Primes, "2", "1", kPrimeTexts, kPrimeSquares, {}},
        StepsCase{
            "PrimesIgnoreTheInterval", Source::Primes, "2", "7", kPrimeTexts, kPrimeSquares, {}},
        StepsCase{"PrimesIgnoreANegativeInterval",
                  Source::Primes,
                  "2",
                  "-3",
                  kPrimeTexts,
                  kPrimeSquares,
                  {}}),
    [](const ::testing::TestParamInfo<StepsCase>& info) { return std::string(info.param.name); });

TEST_F(DenominatorSourceTest, NegativeIntervalRunsNoProductAndKeepsTheLastFactorial) {
  choose(Source::Factorial, "1", "-1");
  const Shown shown = iterateSteps(3);
  EXPECT_EQ(shown.function, (Texts{"Ft: 1", "Ft: 1", "Ft: 1"}));
  EXPECT_EQ(s().dn, -2);
  EXPECT_EQ(s().ft, 1) << "the product loop did not run for dn below 1";
  EXPECT_EQ(s().tt.kind(), Variant::Kind::Decimal)
      << "tt is still the decimal 1! of the first step";
  EXPECT_EQ(s().lt.kind(), Variant::Kind::Int16);
}

TEST_F(DenominatorSourceTest, PrimeCandidateStaysOneAboveThePrimeUsed) {
  choose(Source::Primes, "2");
  iterateSteps(5);
  EXPECT_EQ(s().pt, 12);
  EXPECT_EQ(s().dn, 5) << "dn plays no part in the denominator but still advances by the interval";
}

// The product is rebuilt from 1 at every step: 27! is the last factorial the
// decimal holds, and 28 x 27! fails. A square root keeps the terms above the zero
// threshold until then; squares pass the range already at (17!)^2.
struct OverflowCase {
  const char* name;
  const char* num;
  const char* power;
  int stepsMade;
  const char* ltAfterFailure;   // what the failed product left in lt
  const char* ltAfterContinue;  // the same after Test repeated the step
  bool zeroMarker;              // "~0", else the infinity picture
};

void PrintTo(const OverflowCase& k, std::ostream* os) { *os << k.name; }

class FactorialOverflowTest : public DenominatorSourceTest,
                              public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(FactorialOverflowTest, FailsAtTheSameStepWithTheMarkerOfTheNumerator) {
  const OverflowCase& k = GetParam();
  choose(Source::Factorial, k.power);
  c().txNum.setText(k.num);
  test();  // overflow with factorials shows no message
  EXPECT_EQ(c().lbSteps.Caption(), std::to_string(k.stepsMade));
  EXPECT_EQ(c().lbZero.Caption(), k.zeroMarker ? "~0" : "");
  EXPECT_EQ(c().lbInfinity.Visible(), !k.zeroMarker);
  EXPECT_EQ(focusedName(), "txPower");
  EXPECT_EQ(c().txPower.SelLength(), static_cast<int>(c().txPower.Text().size()));
  EXPECT_TRUE(c().Command1.Enabled());
  EXPECT_TRUE(paused());
  EXPECT_EQ(s().dn, k.stepsMade + 1) << "the failed step did not advance dn";
  EXPECT_EQ(trimmedNumberToText(s().lt), k.ltAfterFailure);

  test();
  EXPECT_EQ(c().lbSteps.Caption(), std::to_string(k.stepsMade))
      << "continuing fails at the same step";
  EXPECT_EQ(c().lbZero.Caption(), k.zeroMarker ? "~0" : "");
  EXPECT_EQ(trimmedNumberToText(s().lt), k.ltAfterContinue);
  EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Factorials, FactorialOverflowTest,
    ::testing::Values(
        // 27! = 10888869450418352160768000000; continuing starts from it: 6 x 27! still fits.
        OverflowCase{"ProductOf28", "1", "0.5", 27, "10888869450418352160768000000",
                     "65333216702510112964608000000", true},
        OverflowCase{"ProductOf28WithoutNumerator", "0", "0.5", 27, "10888869450418352160768000000",
                     "65333216702510112964608000000", false},
        // The power fails after the product is complete: lt is back at 1.
        OverflowCase{"SquareOf17", "1", "2", 16, "1", "1", true},
        OverflowCase{"SquareOf17WithoutNumerator", "0", "2", 16, "1", "1", false}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(DenominatorSourceTest, FibonacciBeyondTheDecimalRangeFailsWithTheMarkerAndChangesNothing) {
  choose(Source::Fibonacci, "0.5");  // terms 1 / sqrt(F) stay far above the zero threshold
  test();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(c().lbZero.Caption(), "~0");
  EXPECT_EQ(c().lbSteps.Caption(), "138")
      << "F(140) is the first Fibonacci number beyond the range";
  const std::string lt = trimmedNumberToText(s().lt), plt = trimmedNumberToText(s().plt);
  EXPECT_EQ(lt, "50095301248058391139327916261");  // F(139)
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "138");
  EXPECT_EQ(trimmedNumberToText(s().lt), lt) << "a failed sum leaves the pair as it was";
  EXPECT_EQ(trimmedNumberToText(s().plt), plt);
}

TEST_F(DenominatorSourceTest, PrimePowerBeyondTheRangeFailsWithTheBoundsMessage) {
  choose(Source::Primes, "100");  // 2^100 is beyond the decimal range
  expectBox(kBounds, tk::kMbError);
  test();
  EXPECT_EQ(c().txFunction.Text(), "P: 2");
  EXPECT_EQ(s().pt, 2) << "the failed step did not move past its prime";
  EXPECT_EQ(c().lbZero.Caption(), "");
  EXPECT_EQ(focusedName(), "txPower");
}

class PausedRunTest : public DenominatorSourceTest, public ::testing::WithParamInterface<Source> {};

TEST_P(PausedRunTest, ContinuedEqualsUninterrupted) {
  choose(GetParam(), "2");
  runSteps(12);
  const std::string result = c().txEnd.Text(), function = c().txFunction.Text(),
                    divisor = c().txDivisor.Text();
  const std::string tooltip = c().txFunction.ToolTipText();
  endClear();

  runSteps(4);  // paused at the checkpoint after 4 steps
  iterate();    // one single step: the checkpoint is 3 steps on
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  test();
  expectBox("Continue?", tk::kMbOkCancelExclamation, tk::kAnswerCancel);
  c().txSteps.setText("2");  // read only at the start of a run
  test();
  EXPECT_EQ(c().lbSteps.Caption(), "12");
  EXPECT_EQ(c().txEnd.Text(), result);
  EXPECT_EQ(c().txFunction.Text(), function);
  EXPECT_EQ(c().txFunction.ToolTipText(), tooltip);
  EXPECT_EQ(c().txDivisor.Text(), divisor);
}

INSTANTIATE_TEST_SUITE_P(Sources, PausedRunTest,
                         ::testing::Values(Source::Factorial, Source::Fibonacci, Source::Primes),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return std::string(sourceName(info.param));
                         });

// The sums 1 + 1/1! + 1/2! + ... and 1 + 1/F(2) + 1/F(3) + ..., computed here step by
// step with the decimal arithmetic alone, as a run computes them: the base exactly,
// its power (exponent 1) through a double, the term 1 / den, the sum; the run stops at
// the first term below the zero threshold (counted, but not shown) or at a sum that
// no longer changes.
struct ReferenceRun {
  int steps = 0;
  Decimal shown;  // the last result shown in txEnd
  Decimal sum;    // the result including the last step's term
  bool zeroStop = false;
};

ReferenceRun referenceSum(Source source) {
  const Decimal one = Decimal::fromInt(1);
  ReferenceRun run;
  run.sum = one;
  Decimal factorial = one, before = Decimal(), latest = one;
  double lastSum = 0;
  for (int n = 1;; ++n) {
    Decimal base;
    if (source == Source::Factorial) {
      factorial = factorial * Decimal::fromInt(n);
      base = factorial;
    } else {
      base = before + latest;
      before = latest;
      latest = base;
    }
    const Decimal term = one / Decimal::fromDouble(base.toDouble());
    run.sum = run.sum + term;
    run.steps = n;
    if (term.toDouble() < kZeroThreshold) {
      run.zeroStop = true;
      return run;
    }
    if (run.sum.equalsDouble(lastSum)) return run;
    lastSum = run.sum.toDouble();
    run.shown = run.sum;
  }
}

// e and the reciprocal Fibonacci constant to 40 digits, from PARI/GP:
// exp(1) and suminf(n=1, 1/fibonacci(n)) at realprecision 40.
constexpr const char* kE = "2.718281828459045235360287471352662497757";
constexpr const char* kReciprocalFibonacci = "3.359885666243177553172011302918927179689";

struct LimitCase {
  Source source;
  const char* limit;
  double tolerance;  // the 15 digits of den and the tail after the last term
};

void PrintTo(const LimitCase& k, std::ostream* os) { *os << sourceName(k.source); }

class LimitTest : public DenominatorSourceTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, SumOfReciprocalsStopsWhereTheDecimalArithmeticDoes) {
  const LimitCase& k = GetParam();
  const ReferenceRun expected = referenceSum(k.source);
  ASSERT_TRUE(expected.zeroStop) << "the reference sum ends at the zero threshold";
  choose(k.source, "1");
  ASSERT_EQ(c().cbSequence.ListIndex(), 0) << "1 + x + x + ...";
  test();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(c().lbZero.Caption(), "~0");
  EXPECT_EQ(c().lbSteps.Caption(), std::to_string(expected.steps));
  std::string shown = " ";  // appended: GCC 12 warns falsely (-Wrestrict) on " " + text
  shown += expected.shown.toText();
  EXPECT_EQ(c().txEnd.Text(), shown);
  ASSERT_EQ(s().onumber.kind(), Variant::Kind::Decimal);
  EXPECT_EQ(s().onumber.asDecimal().toText(), expected.sum.toText());
  const Decimal off =
      s().onumber.asDecimal() - Decimal::fromText(std::string(k.limit).substr(0, 30));
  EXPECT_LT(std::fabs(off.toDouble()), k.tolerance)
      << "result " << s().onumber.asDecimal().toText() << " against the limit " << k.limit;
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitTest,
                         ::testing::Values(LimitCase{Source::Factorial, kE, 1e-26},
                                           LimitCase{Source::Fibonacci, kReciprocalFibonacci,
                                                     1e-26}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                           return std::string(sourceName(info.param.source));
                         });

}  // namespace
}  // namespace qv
