// The limit estimate and its trusted digits on series whose limits are known.
// The limits were computed independently with PARI/GP (gp -q, \p 40): zeta(2) - 1,
// log(2), exp(1), 1 + suminf(n = 1, 1 / fibonacci(n)) counted the way the run's
// Fibonacci source counts (1, 2, 3, 5, ...: the 1 once, after a leading 1),
// sumeulerrat(1/p^2) for the prime zeta value P(2), 1/2 for sum 1/3^n, zeta(3),
// Pi^2/12, zeta(3/2), (1 - sqrt(2)) * zeta(1/2).
#include <quadmath.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "insight/analyzer.h"
#include "insight_table/series_run.h"
#include "series_runs.h"

namespace qv::insight {
namespace {

using test::Base;
using test::Combine;
using test::SeriesRecipe;

Real parse(const std::string& text) { return strtoflt128(text.c_str(), nullptr); }

// Significant digits of `estimate` that are right: -log10 of its relative error.
double correctDigits(const std::string& estimate, const char* limit) {
  const Real l = parse(limit), e = parse(estimate);
  if (e == l) return 99;
  return double(-log10q(fabsq(e - l) / fabsq(l)));
}

// The report after `step` claims no limit when there is none to claim, and else no
// digit that the estimate does not have. Returns the digits that are right.
double expectHonest(const char* limit, int64_t step, const Report& r) {
  if (!limit) {
    EXPECT_FALSE(r.hasEstimate) << "a limit claimed at step " << step << ": " << estimateText(r);
    EXPECT_EQ(r.trustedDigits, 0);
    return 0;
  }
  if (!r.hasEstimate) return 0;
  const double right = correctDigits(estimateText(r), limit);
  EXPECT_GE(right, r.trustedDigits)
      << "at step " << step << " the estimate " << estimateText(r) << " (" << methodText(r.method)
      << ") claims " << r.trustedDigits << " digits but has " << right;
  return right;
}

struct SeriesCase {
  const char* name;
  SeriesRecipe recipe;
  const char* limit;            // nullptr: the series diverges
  std::vector<int64_t> checks;  // steps after which the report is read
  int leastDigitsAtEnd;         // the last check must claim at least this many
  int mostDigitsAtEnd;          // ... and at most this many
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

const Decimal kZero = Decimal::fromInt(0), kOne = Decimal::fromInt(1);

const SeriesCase kSeries[] = {
    {"InverseSquaresFromTwo",
     {Base::Natural, 2, 2, kZero, Combine::Add},
     "0.6449340668482264364724151666460251892189",
     {10, 30, 100, 300, 600, 1000},
     15,
     28},
    {"AlternatingHarmonic",
     {Base::Natural, 1, 1, kZero, Combine::AlternateAddFirst},
     "0.6931471805599453094172321214581765680755",
     {5, 10, 20, 30, 50},
     15,
     28},
    {"EFromFactorials",
     {Base::Factorial, 1, 1, kOne, Combine::Add},
     "2.718281828459045235360287471352662497757",
     {4, 8, 12, 16, 20, 27},
     24,
     28},
    {"ReciprocalFibonacci",
     {Base::Fibonacci, 1, 1, kOne, Combine::Add},
     "3.359885666243177553172011302918927179688",
     {5, 10, 20, 40, 80, 125},
     24,
     28},
    {"PrimeZetaTwo",
     {Base::Prime, 1, 2, kZero, Combine::Add},
     "0.4522474200410654985065433648322479341732",
     {10, 100, 300, 1000, 3000},
     0,
     4},
    {"GeometricThirds",
     {Base::Powers, 1, 3, kZero, Combine::Add},
     "0.5",
     {3, 6, 10, 20, 40, 57},
     24,
     28},
    {"Harmonic", {Base::Natural, 1, 1, kZero, Combine::Add}, nullptr, {10, 100, 1000, 3000}, 0, 0},
};

class SeriesLimit : public testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesLimit, EstimateIsRightToEveryDigitItClaims) {
  const SeriesCase& c = GetParam();
  Analyzer analyzer;
  Report last;
  size_t next = 0;
  test::runSeries(c.recipe, c.checks.back(), [&](int64_t step, const test::StepValues& v) {
    analyzer.addStep(step, v.result, v.term, v.den);
    if (step != c.checks[next]) return;
    ++next;
    last = analyzer.report();
    const double right = expectHonest(c.limit, step, last);
    std::fprintf(stderr, "%-22s step %5lld  claims %2d  right %4.1f  %-14s %-31s %s\n", c.name,
                 (long long)step, last.trustedDigits, right, methodText(last.method).c_str(),
                 estimateText(last).c_str(), recognitionText(last).c_str());
  });
  EXPECT_GE(last.trustedDigits, c.leastDigitsAtEnd) << "too few digits at the end";
  EXPECT_LE(last.trustedDigits, c.mostDigitsAtEnd) << "too many digits at the end";
}

INSTANTIATE_TEST_SUITE_P(KnownLimits, SeriesLimit, testing::ValuesIn(kSeries),
                         [](const auto& info) { return std::string(info.param.name); });

struct SweepCase {
  const char* name;
  SeriesRecipe recipe;
  const char* limit;  // nullptr: no limit may be claimed (divergent, or 0)
  int64_t steps;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

const SweepCase kSweeps[] = {
    {"InverseSquaresFromTwo",
     {Base::Natural, 2, 2, kZero, Combine::Add},
     "0.6449340668482264364724151666460251892189",
     1200},
    {"InverseCubes",
     {Base::Natural, 1, 3, kZero, Combine::Add},
     "1.202056903159594285399738161511449990765",
     600},
    {"AlternatingInverseSquares",
     {Base::Natural, 1, 2, kZero, Combine::AlternateAddFirst},
     "0.8224670334241132182362075833230125946095",
     300},
    {"PowerThreeHalves",
     {Base::Natural, 1, 1.5, kZero, Combine::Add},
     "2.612375348685488343348567567924071630571",
     1200},
    {"AlternatingInverseRoots",
     {Base::Natural, 1, 0.5, kZero, Combine::AlternateAddFirst},
     "0.6048986434216303702472659142359554997598",
     600},
    {"AlternatingHarmonic",
     {Base::Natural, 1, 1, kZero, Combine::AlternateAddFirst},
     "0.6931471805599453094172321214581765680755",
     300},
    {"EFromFactorials",
     {Base::Factorial, 1, 1, kOne, Combine::Add},
     "2.718281828459045235360287471352662497757",
     27},
    {"ReciprocalFibonacci",
     {Base::Fibonacci, 1, 1, kOne, Combine::Add},
     "3.359885666243177553172011302918927179688",
     125},
    {"PrimeZetaTwo",
     {Base::Prime, 1, 2, kZero, Combine::Add},
     "0.4522474200410654985065433648322479341732",
     1200},
    {"GeometricThirds", {Base::Powers, 1, 3, kZero, Combine::Add}, "0.5", 57},
    // 1.5^n from a double keeps 15 digits: the run's sum is 8e-18 off 2.
    {"GeometricTwoThirdsInexact", {Base::Powers, 1, 1.5, kZero, Combine::Add}, "2", 150},
    {"Harmonic", {Base::Natural, 1, 1, kZero, Combine::Add}, nullptr, 1200},
    {"InverseRoots", {Base::Natural, 1, 0.5, kZero, Combine::Add}, nullptr, 1200},
    // 1/n! as a product: its limit 0 has no significant digits to trust.
    {"ReciprocalFactorialProduct", {Base::Natural, 1, 1, kOne, Combine::Multiply}, nullptr, 30},
};

class SeriesSweep : public testing::TestWithParam<SweepCase> {};

// The readout after each of the first 200 steps and every 7th one after them.
TEST_P(SeriesSweep, NoStepClaimsMoreDigitsThanItHas) {
  const SweepCase& c = GetParam();
  Analyzer analyzer;
  int worstMargin = 99, mostClaimed = 0;
  test::runSeries(c.recipe, c.steps, [&](int64_t step, const test::StepValues& v) {
    analyzer.addStep(step, v.result, v.term, v.den);
    if (step > 200 && step % 7 != 0) return;
    const Report r = analyzer.report();
    mostClaimed = std::max(mostClaimed, r.trustedDigits);
    const double right = expectHonest(c.limit, step, r);
    if (r.hasEstimate) worstMargin = std::min(worstMargin, int(right - r.trustedDigits));
  });
  std::fprintf(stderr, "%-26s most claimed %2d, least margin %d\n", c.name, mostClaimed,
               worstMargin);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SeriesSweep, testing::ValuesIn(kSweeps),
                         [](const auto& info) { return std::string(info.param.name); });

Analyzer analyzerAfter(const SeriesRecipe& recipe, int64_t steps) {
  Analyzer analyzer;
  test::runSeries(recipe, steps, [&](int64_t step, const test::StepValues& v) {
    analyzer.addStep(step, v.result, v.term, v.den);
  });
  return analyzer;
}

const SeriesRecipe kAlternatingHarmonic{Base::Natural, 1, 1, kZero, Combine::AlternateAddFirst};
const SeriesRecipe kInverseSquares{Base::Natural, 2, 2, kZero, Combine::Add};
const SeriesRecipe kHarmonic{Base::Natural, 1, 1, kZero, Combine::Add};

TEST(Bracket, AlternatingSeriesWithShrinkingTermsIsBracketedByItsLastTwoResults) {
  std::vector<Decimal> results;
  Analyzer analyzer;
  test::runSeries(kAlternatingHarmonic, 50, [&](int64_t step, const test::StepValues& v) {
    analyzer.addStep(step, v.result, v.term, v.den);
    results.push_back(v.result);
  });
  const Report r = analyzer.report();
  ASSERT_TRUE(r.bracket);
  // Step 50 subtracts 1/50; the ends widen by the inputs' rounding, a few units of the
  // 28th digit.
  EXPECT_LE(r.bracket->low, toReal(results[49]));
  EXPECT_GT(r.bracket->low, toReal(results[49]) - Real(1e-26));
  EXPECT_GE(r.bracket->high, toReal(results[48]));
  EXPECT_LT(r.bracket->high, toReal(results[48]) + Real(1e-26));
  const Real ln2 = parse("0.6931471805599453094172321214581765680755");
  EXPECT_LT(r.bracket->low, ln2);
  EXPECT_GT(r.bracket->high, ln2);
  const std::string text = bracketText(r);
  EXPECT_EQ(text.rfind("between 0.68", 0), 0u) << text;
}

TEST(Bracket, SeriesWithoutAlternatingSignsHasNone) {
  EXPECT_FALSE(analyzerAfter(kInverseSquares, 200).report().bracket);
}

TEST(Readout, SaysHowManyDigitsAndWhichConstant) {
  const Report r = analyzerAfter(kInverseSquares, 1000).report();
  ASSERT_TRUE(r.hasEstimate);
  const std::string digits = std::to_string(r.trustedDigits);
  EXPECT_EQ(accuracyText(r), "about " + digits + " digits");
  EXPECT_EQ(recognitionText(r), "= zeta(2) - 1 = pi^2/6 - 1 (" + digits + " digits)");
  // The estimate shows two digits beyond the trusted ones.
  EXPECT_EQ(estimateText(r).size(), std::string("0.").size() + r.trustedDigits + 2);
}

TEST(Readout, DivergentSeriesClaimsNothing) {
  const Report r = analyzerAfter(kHarmonic, 2000).report();
  EXPECT_FALSE(r.hasEstimate);
  EXPECT_EQ(r.trustedDigits, 0);
  EXPECT_EQ(recognitionText(r), "not recognised");
}

TEST(Readout, AStepCountThatDoesNotFollowStartsOver) {
  Analyzer analyzer = analyzerAfter(kInverseSquares, 1000);
  ASSERT_TRUE(analyzer.report().hasEstimate);
  analyzer.addStep(1, Decimal::fromInt(1), Decimal::fromInt(1), Decimal::fromInt(1));
  EXPECT_FALSE(analyzer.report().hasEstimate);
  EXPECT_EQ(analyzer.steps(), 1);
  analyzer.reset();
  EXPECT_EQ(analyzer.steps(), 0);
  EXPECT_EQ(accuracyText(analyzer.report()), "no digits can be trusted yet");
}

struct TextCase {
  double value;
  int digits;
  const char* text;
};

TEST(RealText, SignificantDigitsWithAPointOrAnExponent) {
  const TextCase cases[] = {
      {0.5, 3, "0.500"},      {1234.5678, 6, "1234.57"}, {-2.5, 2, "-2.5"},     {12345, 3, "12300"},
      {0.00125, 2, "0.0013"}, {1e-30, 3, "1.00e-30"},    {2.5e35, 2, "2.5e35"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(toText(Real(c.value), c.digits), c.text) << c.value;
    EXPECT_EQ(parseReal(c.text), parseReal(toText(parseReal(c.text), c.digits))) << c.text;
  }
  // Rounded outwards for a bracket; a rounding that reaches the next decade.
  EXPECT_EQ(toText(Real(0.123), 2, -1), "0.12");
  EXPECT_EQ(toText(Real(0.123), 2, 1), "0.13");
  EXPECT_EQ(toText(Real(-0.123), 2, 1), "-0.12");
  EXPECT_EQ(toText(Real(9.996), 3), "10.0");
  EXPECT_EQ(toText(Real(0), 3), "0.00");
  const Real third = parseReal("0.3333333333333333333333333333333333");
  EXPECT_LT(fabsq(third - Real(1) / 3), Real(1e-33));
  EXPECT_EQ(parseReal("-2.5e-3"), Real(-25) / 10000);
  for (const char* bad : {"", "1,5", "abc", "1e", "."}) EXPECT_TRUE(isnanq(parseReal(bad))) << bad;
}

// A German LC_NUMERIC writes "1,5" for 1.5 in the C library's conversions; the
// analysis uses none of them.
TEST(Readout, TheLocaleChangesNoNumber) {
  const Report english = analyzerAfter(kInverseSquares, 1000).report();
  const std::string before = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup generates de_DE.UTF-8";
  const Report german = analyzerAfter(kInverseSquares, 1000).report();
  const std::string estimate = estimateText(german), recognition = recognitionText(german);
  const Real constant = parseReal("1.644934066848226436472415166646025189");
  setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(estimate, estimateText(english));
  EXPECT_EQ(estimate.find(','), std::string::npos) << estimate;
  EXPECT_EQ(recognition, recognitionText(english));
  EXPECT_EQ(recognition.rfind("= zeta(2) - 1 = pi^2/6 - 1 (", 0), 0u) << recognition;
  EXPECT_LT(fabsq(constant - parseReal("1.644934066848226436472415166646025189")), Real(1e-33));
}

}  // namespace
}  // namespace qv::insight

namespace qv::insight {
namespace {

struct ConvergenceCase {
  table::Recipe recipe;
  int64_t steps;
  const char* verdict;
  const char* convergence;  // the start of the convergence text
};

Report reportAfter(const table::Recipe& recipe, int64_t steps) {
  Analyzer analyzer;
  table::runSeries(recipe, steps, [&](int64_t step, const table::StepValues& v) {
    analyzer.addStep(step, v.result, v.term, v.den);
  });
  return analyzer.report();
}

// The rate the estimate names is the series' own: 1/n^2 leaves an error like 1/n, the
// Fibonacci reciprocals shrink by 1/phi a step; a series without a limit gets words,
// and no estimate.
TEST(Readout, NamesTheConvergenceOrWhyThereIsNoLimit) {
  const ConvergenceCase cases[] = {
      {{table::Base::Natural, 1, 1, "2", 1, 3}, 2000, "converges", "error about C n^-p, p = 1.00"},
      {{table::Base::Natural, 1, 1, "1.5", 1, 3},
       2000,
       "converges",
       "error about C n^-p, p = 0.50"},
      {{table::Base::Fibonacci, 1, 1, "1", 1, 3}, 40, "converges", "ratio 0.62"},
      {{table::Base::Natural, 1, 1, "1", 1, 5}, 2000, "converges", "alternating"},
      {{table::Base::Natural, 1, 1, "1", 1, 3}, 2000, "no limit: grows like ln n", ""},
      {{table::Base::Natural, 1, 1, "0.5", 1, 3}, 2000, "no limit: grows like n^0.50", ""},
      {{table::Base::Natural, 1, 1, "0", 1, 2}, 50, "no limit: oscillates", ""},
      {{table::Base::Natural, 1, 1, "-1", 1, 5}, 50, "no limit: oscillates", ""},
      {{table::Base::Natural, 1, 1, "0", 0.5, 3}, 50, "no limit: the terms do not shrink", ""},
  };
  for (const ConvergenceCase& c : cases) {
    const Report r = reportAfter(c.recipe, c.steps);
    const std::string name =
        std::string(c.recipe.exponent) + " pattern " + std::to_string(c.recipe.pattern);
    EXPECT_EQ(verdictText(r), c.verdict) << name;
    if (*c.convergence) {
      EXPECT_EQ(convergenceText(r).rfind(c.convergence, 0), 0u)
          << name << ": " << convergenceText(r);
    } else {
      EXPECT_FALSE(r.hasEstimate) << name;
      EXPECT_EQ(accuracyText(r), c.verdict) << name;
    }
  }
}

}  // namespace
}  // namespace qv::insight
